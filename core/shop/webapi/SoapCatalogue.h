/*
 * Declares the shop web API message catalogue as X-macros. One list per structure names its
 * members as F(kind, member) in wire order, and OLNK5_SOAP_OPERATIONS lists every operation with
 * its service, result kind and result structure. Expanding these lists with different F and OP
 * macros generates a record class for each request and response structure, Operation<> traits for
 * each request type, and the data behind operations() and createRecord. A change to one list
 * therefore changes the generated class, the traits and the runtime tables together.
 */
#pragma once

// The shop web API message catalogue: every request and response structure of
// the six services with its members in wire order, and every operation with its
// service and result type. Each structure is listed once below as
//     OLNK5_SOAP_<structure>(F)  F(kind, member) ...
// from which the record classes and the catalogue tables are generated. The
// member identifiers are the wire names ("name", "type", "_session_hash" ...).

#include "core/shop/webapi/SoapTypes.h"

#include <QList>
#include <QString>
#include <QVector>

#include <memory>

namespace stwebapi {

// The tables below keep their hand-made line breaks (one member group a line).
// clang-format off
// ---- Session service ("webapi/soap")
#define OLNK5_SOAP_doLogin(F) F(Text, username) F(Text, password) F(Text, _session_hash)
// Every request structure below ends with F(Text, _session_hash); doLogin's result is a single
// Text member, hash.
#define OLNK5_SOAP_doLoginResponse(F) F(Text, hash)
#define OLNK5_SOAP_noop(F) F(Text, hash) F(Text, _session_hash)
// The noop answer holds a DateTime and a Long, the only non-Text members in the session service.
#define OLNK5_SOAP_noopResponse(F) F(DateTime, time) F(Long, duration)

// ---- Product service ("product/soap")
#define OLNK5_SOAP_AddProduct(F) \
    F(Text, name) F(Text, code) F(Double, price) F(Long, category_id) F(Long, producer_id) \
    F(Long, active) F(Text, description) F(Long, tax_id) F(Long, stock) F(Long, availability_id) \
    F(Text, _session_hash)
// Each Add… response in this catalogue is a single Long id.
#define OLNK5_SOAP_AddProductResponse(F) F(Long, id)
// Names the product by id and lists name, price, code, whereas AddProduct lists name, code, price;
// the wire order is kept exactly as written.
#define OLNK5_SOAP_UpdateProduct(F) \
    F(Long, id) F(Text, name) F(Double, price) F(Text, code) F(Long, category_id) \
    F(Long, producer_id) F(Long, active) F(Text, description) F(Long, tax_id) F(Long, stock) \
    F(Long, availability_id) F(Text, _session_hash)
// Each Update… response in this catalogue, including assignment and status setters, is a single
// Long _update.
#define OLNK5_SOAP_UpdateProductResponse(F) F(Long, _update)
// Names the product by code, which comes first; the other members follow AddProduct's order, with
// no id.
#define OLNK5_SOAP_UpdateProductByCode(F) \
    F(Text, code) F(Text, name) F(Double, price) F(Long, category_id) F(Long, producer_id) \
    F(Long, active) F(Text, description) F(Long, tax_id) F(Long, stock) F(Long, availability_id) \
    F(Text, _session_hash)
#define OLNK5_SOAP_UpdateProductByCodeResponse(F) F(Long, _update)
#define OLNK5_SOAP_GetProduct(F) F(Long, id) F(Text, _session_hash)
// Shared by the GetProduct and GetProductByCode answers, so both generated classes have identical
// members; an edit here changes both. It adds a Double vat beside tax_id.
#define OLNK5_SOAP_PRODUCT_DATA(F) \
    F(Long, id) F(Text, name) F(Double, price) F(Text, code) F(Long, category_id) \
    F(Long, producer_id) F(Long, active) F(Text, description) F(Long, tax_id) F(Double, vat) \
    F(Long, stock) F(Long, availability_id)
#define OLNK5_SOAP_GetProductResponse(F) OLNK5_SOAP_PRODUCT_DATA(F)
#define OLNK5_SOAP_GetProductByCode(F) F(Text, code) F(Text, _session_hash)
#define OLNK5_SOAP_GetProductByCodeResponse(F) OLNK5_SOAP_PRODUCT_DATA(F)
#define OLNK5_SOAP_DeleteProduct(F) F(Long, id) F(Text, _session_hash)
// Each Delete… and Remove… response is a single Long _delete.
#define OLNK5_SOAP_DeleteProductResponse(F) F(Long, _delete)
// Paging by _offset and _limit, a modification window, and a category filter before the session
// hash.
#define OLNK5_SOAP_GetProductList(F) \
    F(Long, _offset) F(Long, _limit) F(DateTime, _modified_from) F(DateTime, _modified_to) \
    F(Long, category_id) F(Text, _session_hash)
// The list item is kept separate from the shared product data because it starts with the two
// timestamps and puts code before price.
#define OLNK5_SOAP_GetProductListResponse(F) \
    F(DateTime, created_at) F(DateTime, updated_at) F(Long, id) F(Text, name) F(Text, code) \
    F(Double, price) F(Long, category_id) F(Long, producer_id) F(Long, active) \
    F(Text, description) F(Long, tax_id) F(Double, vat) F(Long, stock) F(Long, availability_id)
// Each Count… request that takes only the session hash counts everything; the answer is a single
// Long _count.
#define OLNK5_SOAP_CountProduct(F) F(Text, _session_hash)
#define OLNK5_SOAP_CountProductResponse(F) F(Long, _count)
// Assign and Remove take the same members; they differ in the answer member, _update versus
// _delete.
#define OLNK5_SOAP_AssignProductToCategory(F) F(Long, id) F(Long, category_id) F(Text, _session_hash)
#define OLNK5_SOAP_AssignProductToCategoryResponse(F) F(Long, _update)
#define OLNK5_SOAP_RemoveProductFromCategory(F) F(Long, id) F(Long, category_id) F(Text, _session_hash)
#define OLNK5_SOAP_RemoveProductFromCategoryResponse(F) F(Long, _delete)
#define OLNK5_SOAP_GetAvailabilityList(F) \
    F(Long, _offset) F(Long, _limit) F(DateTime, _modified_from) F(DateTime, _modified_to) \
    F(Text, _session_hash)
// The list item matches GetAvailabilityResponse with created_at and updated_at in front.
#define OLNK5_SOAP_GetAvailabilityListResponse(F) \
    F(DateTime, created_at) F(DateTime, updated_at) F(Long, id) F(Text, availability_name) \
    F(Long, stock_from) F(Long, is_system_default)
#define OLNK5_SOAP_GetAvailability(F) F(Long, id) F(Text, _session_hash)
#define OLNK5_SOAP_GetAvailabilityResponse(F) \
    F(Long, id) F(Text, availability_name) F(Long, stock_from) F(Long, is_system_default)
#define OLNK5_SOAP_AddAvailability(F) \
    F(Text, availability_name) F(Long, stock_from) F(Long, is_system_default) F(Text, _session_hash)
#define OLNK5_SOAP_AddAvailabilityResponse(F) F(Long, id)
#define OLNK5_SOAP_UpdateAvailability(F) \
    F(Long, id) F(Text, availability_name) F(Long, stock_from) F(Long, is_system_default) \
    F(Text, _session_hash)
#define OLNK5_SOAP_UpdateAvailabilityResponse(F) F(Long, _update)
#define OLNK5_SOAP_CountAvailability(F) F(Text, _session_hash)
#define OLNK5_SOAP_CountAvailabilityResponse(F) F(Long, _count)
#define OLNK5_SOAP_DeleteAvailability(F) F(Long, id) F(Text, _session_hash)
#define OLNK5_SOAP_DeleteAvailabilityResponse(F) F(Long, _delete)
// product_id sits between _limit and the window here, unlike GetProductList, whose filter comes
// last.
#define OLNK5_SOAP_GetProductImageList(F) \
    F(Long, _offset) F(Long, _limit) F(Long, product_id) F(DateTime, _modified_from) \
    F(DateTime, _modified_to) F(Text, _session_hash)
#define OLNK5_SOAP_GetProductImageListResponse(F) \
    F(DateTime, created_at) F(DateTime, updated_at) F(Long, id) F(Long, product_id) \
    F(Text, image) F(Text, image_filename) F(Long, is_default)
#define OLNK5_SOAP_GetProductImage(F) F(Long, id) F(Text, _session_hash)
// The single image answer is the list item without its timestamps.
#define OLNK5_SOAP_GetProductImageResponse(F) \
    F(Long, id) F(Long, product_id) F(Text, image) F(Text, image_filename) F(Long, is_default)
#define OLNK5_SOAP_AddProductImage(F) \
    F(Long, product_id) F(Text, image) F(Text, image_filename) F(Long, is_default) \
    F(Text, _session_hash)
#define OLNK5_SOAP_AddProductImageResponse(F) F(Long, id)
// Counts the images of one product_id, unlike the plain counts that take only the session.
#define OLNK5_SOAP_CountProductImage(F) F(Long, product_id) F(Text, _session_hash)
#define OLNK5_SOAP_CountProductImageResponse(F) F(Long, _count)
#define OLNK5_SOAP_DeleteProductImage(F) F(Long, id) F(Text, _session_hash)
#define OLNK5_SOAP_DeleteProductImageResponse(F) F(Long, _delete)
#define OLNK5_SOAP_AddTax(F) F(Double, vat) F(Text, vat_name) F(Long, is_default) F(Text, _session_hash)
#define OLNK5_SOAP_AddTaxResponse(F) F(Long, id)
#define OLNK5_SOAP_UpdateTax(F) \
    F(Long, id) F(Double, vat) F(Text, vat_name) F(Long, is_default) F(Text, _session_hash)
#define OLNK5_SOAP_UpdateTaxResponse(F) F(Long, _update)
#define OLNK5_SOAP_DeleteTax(F) F(Long, id) F(Text, _session_hash)
#define OLNK5_SOAP_DeleteTaxResponse(F) F(Long, _delete)
// Taxes are listed by paging alone, with no modification window, and there is no single-tax read
// or count.
#define OLNK5_SOAP_GetTaxList(F) F(Long, _offset) F(Long, _limit) F(Text, _session_hash)
#define OLNK5_SOAP_GetTaxListResponse(F) \
    F(DateTime, created_at) F(DateTime, updated_at) F(Long, id) F(Double, vat) \
    F(Text, vat_name) F(Long, is_default)

// ---- Category service ("category/soap")
#define OLNK5_SOAP_AddCategory(F) \
    F(Text, name) F(Long, parent_id) F(Text, image) F(Text, image_filename) F(Text, description) \
    F(Long, main_page) F(Text, _session_hash)
#define OLNK5_SOAP_AddCategoryResponse(F) F(Long, id)
// Carries no parent_id, unlike AddCategory and GetCategoryResponse.
#define OLNK5_SOAP_UpdateCategory(F) \
    F(Long, id) F(Text, name) F(Text, image) F(Text, image_filename) F(Text, description) \
    F(Long, main_page) F(Text, _session_hash)
#define OLNK5_SOAP_UpdateCategoryResponse(F) F(Long, _update)
#define OLNK5_SOAP_GetCategory(F) F(Long, id) F(Text, _session_hash)
// The single answer includes image; the list item below has only image_filename.
#define OLNK5_SOAP_GetCategoryResponse(F) \
    F(Long, id) F(Text, name) F(Long, parent_id) F(Text, image) F(Text, image_filename) \
    F(Text, description) F(Long, main_page)
#define OLNK5_SOAP_DeleteCategory(F) F(Long, id) F(Text, _session_hash)
#define OLNK5_SOAP_DeleteCategoryResponse(F) F(Long, _delete)
#define OLNK5_SOAP_GetCategoryList(F) \
    F(Long, _offset) F(Long, _limit) F(DateTime, _modified_from) F(DateTime, _modified_to) \
    F(Text, _session_hash)
// Shared by the GetCategoryList and GetCategoryChildrens answers, both returned as arrays.
#define OLNK5_SOAP_CATEGORY_ITEM(F) \
    F(DateTime, created_at) F(DateTime, updated_at) F(Long, id) F(Text, name) F(Long, parent_id) \
    F(Text, image_filename) F(Text, description) F(Long, main_page)
#define OLNK5_SOAP_GetCategoryListResponse(F) OLNK5_SOAP_CATEGORY_ITEM(F)
#define OLNK5_SOAP_CountCategory(F) F(Text, _session_hash)
#define OLNK5_SOAP_CountCategoryResponse(F) F(Long, _count)
// Children are looked up by parent_id alone, with no paging or window.
#define OLNK5_SOAP_GetCategoryChildrens(F) F(Long, parent_id) F(Text, _session_hash)
#define OLNK5_SOAP_GetCategoryChildrensResponse(F) OLNK5_SOAP_CATEGORY_ITEM(F)
// The lower-case first letter is the wire name, and it is also the generated class name and
// catalogue key.
#define OLNK5_SOAP_getProductCategoryList(F) \
    F(Long, id) F(Long, _offset) F(Long, _limit) F(DateTime, _modified_from) \
    F(DateTime, _modified_to) F(Text, _session_hash)
// Each item carries only the timestamps, an id and is_default.
#define OLNK5_SOAP_getProductCategoryListResponse(F) \
    F(DateTime, created_at) F(DateTime, updated_at) F(Long, id) F(Long, is_default)

// ---- Producer service ("producer/soap")
#define OLNK5_SOAP_AddProducer(F) F(Text, name) F(Text, image) F(Text, _session_hash)
#define OLNK5_SOAP_AddProducerResponse(F) F(Long, id)
#define OLNK5_SOAP_UpdateProducer(F) F(Long, id) F(Text, name) F(Text, image) F(Text, _session_hash)
#define OLNK5_SOAP_UpdateProducerResponse(F) F(Long, _update)
#define OLNK5_SOAP_GetProducer(F) F(Long, id) F(Text, _session_hash)
// The producer answer is AddProducer's members with id in front and no session hash.
#define OLNK5_SOAP_GetProducerResponse(F) F(Long, id) F(Text, name) F(Text, image)
#define OLNK5_SOAP_DeleteProducer(F) F(Long, id) F(Text, _session_hash)
#define OLNK5_SOAP_DeleteProducerResponse(F) F(Long, _delete)
#define OLNK5_SOAP_CountProducer(F) F(Text, _session_hash)
#define OLNK5_SOAP_CountProducerResponse(F) F(Long, _count)
#define OLNK5_SOAP_GetProducerList(F) \
    F(Long, _offset) F(Long, _limit) F(DateTime, _modified_from) F(DateTime, _modified_to) \
    F(Text, _session_hash)
// The list item adds created_at and updated_at in front of the single answer's members.
#define OLNK5_SOAP_GetProducerListResponse(F) \
    F(DateTime, created_at) F(DateTime, updated_at) F(Long, id) F(Text, name) F(Text, image)

// ---- User service ("user/soap")
#define OLNK5_SOAP_AddUser(F) \
    F(Text, username) F(Text, password) F(Bool, is_active) F(Bool, is_super_admin) \
    F(Text, _session_hash)
#define OLNK5_SOAP_AddUserResponse(F) F(Long, id)
// Unlike AddUser, the update also carries last_login and salt; the flags are Bool, not Long.
#define OLNK5_SOAP_UpdateUser(F) \
    F(Long, id) F(Text, username) F(DateTime, last_login) F(Text, salt) F(Text, password) \
    F(Bool, is_active) F(Bool, is_super_admin) F(Text, _session_hash)
#define OLNK5_SOAP_UpdateUserResponse(F) F(Long, _update)
#define OLNK5_SOAP_GetUser(F) F(Long, id) F(Text, _session_hash)
#define OLNK5_SOAP_GetUserResponse(F) \
    F(Long, id) F(Text, username) F(DateTime, last_login) F(Text, salt) F(Text, password) \
    F(Bool, is_active) F(Bool, is_super_admin)
#define OLNK5_SOAP_DeleteUser(F) F(Long, id) F(Text, _session_hash)
#define OLNK5_SOAP_DeleteUserResponse(F) F(Long, _delete)
#define OLNK5_SOAP_GetUserList(F) \
    F(Long, _offset) F(Long, _limit) F(DateTime, _modified_from) F(DateTime, _modified_to) \
    F(Text, _session_hash)
// The user list item has created_at but no updated_at.
#define OLNK5_SOAP_GetUserListResponse(F) \
    F(DateTime, created_at) F(Long, id) F(Text, username) F(DateTime, last_login) F(Text, salt) \
    F(Text, password) F(Bool, is_active) F(Bool, is_super_admin)
// The user count takes the same paging and window members as the user list.
#define OLNK5_SOAP_CountUser(F) \
    F(Long, _offset) F(Long, _limit) F(DateTime, _modified_from) F(DateTime, _modified_to) \
    F(Text, _session_hash)
#define OLNK5_SOAP_CountUserResponse(F) F(Long, _count)
#define OLNK5_SOAP_GetUserProfileList(F) \
    F(Long, _offset) F(Long, _limit) F(Long, sf_guard_user_id) F(DateTime, _modified_from) \
    F(DateTime, _modified_to) F(Text, _session_hash)
// Shared by the profile list item, AddUserProfile (plus the session hash), UpdateUserProfile (id
// in front) and the single answer (id in front).
#define OLNK5_SOAP_PROFILE_DATA(F) \
    F(Long, sf_guard_user_id) F(Long, countries_id) F(Long, is_billing) F(Long, is_default) \
    F(Text, name) F(Text, surname) F(Text, street) F(Text, house) F(Text, flat) F(Text, code) \
    F(Text, town) F(Text, phone) F(Text, company) F(Text, vat_number)
#define OLNK5_SOAP_GetUserProfileListResponse(F) \
    F(DateTime, created_at) F(DateTime, updated_at) F(Long, id) OLNK5_SOAP_PROFILE_DATA(F)
#define OLNK5_SOAP_AddUserProfile(F) OLNK5_SOAP_PROFILE_DATA(F) F(Text, _session_hash)
#define OLNK5_SOAP_AddUserProfileResponse(F) F(Long, id)
#define OLNK5_SOAP_UpdateUserProfile(F) F(Long, id) OLNK5_SOAP_PROFILE_DATA(F) F(Text, _session_hash)
#define OLNK5_SOAP_UpdateUserProfileResponse(F) F(Long, _update)
#define OLNK5_SOAP_DeleteUserProfile(F) F(Long, id) F(Text, _session_hash)
#define OLNK5_SOAP_DeleteUserProfileResponse(F) F(Long, _delete)
#define OLNK5_SOAP_GetUserProfile(F) F(Long, id) F(Text, _session_hash)
#define OLNK5_SOAP_GetUserProfileResponse(F) F(Long, id) OLNK5_SOAP_PROFILE_DATA(F)
// Takes the same members as GetUserProfileList.
#define OLNK5_SOAP_CountUserProfile(F) \
    F(Long, _offset) F(Long, _limit) F(Long, sf_guard_user_id) F(DateTime, _modified_from) \
    F(DateTime, _modified_to) F(Text, _session_hash)
#define OLNK5_SOAP_CountUserProfileResponse(F) F(Long, _count)

// ---- Order service ("order/soap")
#define OLNK5_SOAP_GetOrderList(F) \
    F(Long, _offset) F(Long, _limit) F(DateTime, _modified_from) F(DateTime, _modified_to) \
    F(Text, _session_hash)
// Shared by the list item and the single order answer: delivery and billing address groups in the
// same member order, then delivery and currency data; order_currency_exchange is Text while
// order_delivery_cost is Double.
#define OLNK5_SOAP_ORDER_DATA(F) \
    F(DateTime, created_at) F(DateTime, updated_at) F(Long, id) F(Text, number) \
    F(Long, is_confirmed) F(Long, sf_guard_user_id) F(Long, order_status_id) \
    F(Text, order_user_data_delivery_country) F(Text, order_user_data_delivery_name) \
    F(Text, order_user_data_delivery_surname) F(Text, order_user_data_delivery_street) \
    F(Text, order_user_data_delivery_house) F(Text, order_user_data_delivery_flat) \
    F(Text, order_user_data_delivery_code) F(Text, order_user_data_delivery_town) \
    F(Text, order_user_data_delivery_phone) F(Text, order_user_data_delivery_company) \
    F(Text, order_user_data_delivery_vat_number) F(Text, order_user_data_billing_country) \
    F(Text, order_user_data_billing_name) F(Text, order_user_data_billing_surname) \
    F(Text, order_user_data_billing_street) F(Text, order_user_data_billing_house) \
    F(Text, order_user_data_billing_flat) F(Text, order_user_data_billing_code) \
    F(Text, order_user_data_billing_town) F(Text, order_user_data_billing_phone) \
    F(Text, order_user_data_billing_company) F(Text, order_user_data_billing_vat_number) \
    F(Text, order_delivery_name) F(Double, order_delivery_cost) F(Text, order_currency_name) \
    F(Text, order_currency_exchange) F(Text, order_currency_shortcut)
#define OLNK5_SOAP_GetOrderListResponse(F) OLNK5_SOAP_ORDER_DATA(F)
#define OLNK5_SOAP_GetOrder(F) F(Long, id) F(Text, _session_hash)
#define OLNK5_SOAP_GetOrderResponse(F) OLNK5_SOAP_ORDER_DATA(F)
// The order count takes only the modification window, no paging.
#define OLNK5_SOAP_GetOrderCount(F) F(DateTime, _modified_from) F(DateTime, _modified_to) F(Text, _session_hash)
#define OLNK5_SOAP_GetOrderCountResponse(F) F(Long, _count)
// Lines of one order_id; quantity is a Double.
#define OLNK5_SOAP_GetOrderProductList(F) \
    F(Long, _offset) F(Long, _limit) F(Long, order_id) F(DateTime, _modified_from) \
    F(DateTime, _modified_to) F(Text, _session_hash)
#define OLNK5_SOAP_GetOrderProductListResponse(F) \
    F(DateTime, created_at) F(DateTime, updated_at) F(Long, id) F(Text, code) F(Text, name) \
    F(Double, price) F(Double, vat) F(Double, quantity)
#define OLNK5_SOAP_GetOrderStatusList(F) \
    F(Long, _offset) F(Long, _limit) F(DateTime, _modified_from) F(DateTime, _modified_to) \
    F(Text, _session_hash)
#define OLNK5_SOAP_GetOrderStatusListResponse(F) \
    F(DateTime, created_at) F(DateTime, updated_at) F(Long, id) F(Text, opt_name) F(Text, type)
// Sets order_status_id on order id; the answer is _update.
#define OLNK5_SOAP_UpdateOrderStatus(F) F(Long, id) F(Long, order_status_id) F(Text, _session_hash)
#define OLNK5_SOAP_UpdateOrderStatusResponse(F) F(Long, _update)
#define OLNK5_SOAP_GetOrderPayment(F) F(Long, order_id) F(Text, _session_hash)
// status and cancel are Long members; payed_at is a DateTime.
#define OLNK5_SOAP_GetOrderPaymentResponse(F) \
    F(DateTime, created_at) F(DateTime, updated_at) F(Long, id) F(Double, amount) F(Long, status) \
    F(Long, cancel) F(DateTime, payed_at) F(Text, payment_opt_name)
// Carries the same status and cancel members as the payment answer, for one order_id.
#define OLNK5_SOAP_SetOrderPaymentStatus(F) \
    F(Long, order_id) F(Long, status) F(Long, cancel) F(Text, _session_hash)
#define OLNK5_SOAP_SetOrderPaymentStatusResponse(F) F(Long, _update)

// Every operation: OP(service, operation, result kind, result structure). The
// request structure has the operation's name; an Array result is the SOAP
// array "ArrayOf<structure>". Services in their order, operations in interface order.
#define OLNK5_SOAP_OPERATIONS(OP) \
    OP(WebApi, doLogin, Struct, doLoginResponse) \
    OP(WebApi, noop, Struct, noopResponse) \
    OP(Product, AddProduct, Struct, AddProductResponse) \
    OP(Product, UpdateProduct, Struct, UpdateProductResponse) \
    OP(Product, UpdateProductByCode, Struct, UpdateProductByCodeResponse) \
    OP(Product, GetProduct, Struct, GetProductResponse) \
    OP(Product, GetProductByCode, Struct, GetProductByCodeResponse) \
    OP(Product, DeleteProduct, Struct, DeleteProductResponse) \
    OP(Product, GetProductList, Array, GetProductListResponse) \
    OP(Product, CountProduct, Struct, CountProductResponse) \
    OP(Product, AssignProductToCategory, Struct, AssignProductToCategoryResponse) \
    OP(Product, RemoveProductFromCategory, Struct, RemoveProductFromCategoryResponse) \
    OP(Product, GetAvailabilityList, Array, GetAvailabilityListResponse) \
    OP(Product, GetAvailability, Struct, GetAvailabilityResponse) \
    OP(Product, AddAvailability, Struct, AddAvailabilityResponse) \
    OP(Product, UpdateAvailability, Struct, UpdateAvailabilityResponse) \
    OP(Product, CountAvailability, Struct, CountAvailabilityResponse) \
    OP(Product, DeleteAvailability, Struct, DeleteAvailabilityResponse) \
    OP(Product, GetProductImageList, Array, GetProductImageListResponse) \
    OP(Product, GetProductImage, Struct, GetProductImageResponse) \
    OP(Product, AddProductImage, Struct, AddProductImageResponse) \
    OP(Product, CountProductImage, Struct, CountProductImageResponse) \
    OP(Product, DeleteProductImage, Struct, DeleteProductImageResponse) \
    OP(Product, AddTax, Struct, AddTaxResponse) \
    OP(Product, UpdateTax, Struct, UpdateTaxResponse) \
    OP(Product, DeleteTax, Struct, DeleteTaxResponse) \
    OP(Product, GetTaxList, Array, GetTaxListResponse) \
    OP(Category, AddCategory, Struct, AddCategoryResponse) \
    OP(Category, UpdateCategory, Struct, UpdateCategoryResponse) \
    OP(Category, GetCategory, Struct, GetCategoryResponse) \
    OP(Category, DeleteCategory, Struct, DeleteCategoryResponse) \
    OP(Category, GetCategoryList, Array, GetCategoryListResponse) \
    OP(Category, CountCategory, Struct, CountCategoryResponse) \
    OP(Category, GetCategoryChildrens, Array, GetCategoryChildrensResponse) \
    OP(Category, getProductCategoryList, Array, getProductCategoryListResponse) \
    OP(Producer, AddProducer, Struct, AddProducerResponse) \
    OP(Producer, UpdateProducer, Struct, UpdateProducerResponse) \
    OP(Producer, GetProducer, Struct, GetProducerResponse) \
    OP(Producer, DeleteProducer, Struct, DeleteProducerResponse) \
    OP(Producer, CountProducer, Struct, CountProducerResponse) \
    OP(Producer, GetProducerList, Array, GetProducerListResponse) \
    OP(User, AddUser, Struct, AddUserResponse) \
    OP(User, UpdateUser, Struct, UpdateUserResponse) \
    OP(User, GetUser, Struct, GetUserResponse) \
    OP(User, DeleteUser, Struct, DeleteUserResponse) \
    OP(User, GetUserList, Array, GetUserListResponse) \
    OP(User, CountUser, Struct, CountUserResponse) \
    OP(User, GetUserProfileList, Array, GetUserProfileListResponse) \
    OP(User, AddUserProfile, Struct, AddUserProfileResponse) \
    OP(User, UpdateUserProfile, Struct, UpdateUserProfileResponse) \
    OP(User, DeleteUserProfile, Struct, DeleteUserProfileResponse) \
    OP(User, GetUserProfile, Struct, GetUserProfileResponse) \
    OP(User, CountUserProfile, Struct, CountUserProfileResponse) \
    OP(Order, GetOrderList, Array, GetOrderListResponse) \
    OP(Order, GetOrder, Struct, GetOrderResponse) \
    OP(Order, GetOrderCount, Struct, GetOrderCountResponse) \
    OP(Order, GetOrderProductList, Array, GetOrderProductListResponse) \
    OP(Order, GetOrderStatusList, Array, GetOrderStatusListResponse) \
    OP(Order, UpdateOrderStatus, Struct, UpdateOrderStatusResponse) \
    OP(Order, GetOrderPayment, Struct, GetOrderPaymentResponse) \
    OP(Order, SetOrderPaymentStatus, Struct, SetOrderPaymentStatusResponse)
// clang-format on

// ---- Generated record classes: one per request (the operation's name) and
// one per response structure.
#define OLNK5_SOAP_FIELD_(kind, member) SoapField<kind> member;
// Pairs the member's wire name, taken from its identifier, with a pointer to this object's field;
// the pointers are valid only while that record lives.
#define OLNK5_SOAP_MEMBER_(kind, member) SoapMember{#member, &member},
// Generates one final class per structure: a SoapField member for each F entry, TypeName equal to
// the structure name, and members() built from the same list, so field order and wire order cannot
// differ. The using-declaration keeps any other members overload of SoapRecord visible beside the
// override.
#define OLNK5_SOAP_RECORD_(sname) \
    class sname final : public SoapRecord \
    { \
    public: \
        static constexpr const char *TypeName = #sname; \
        OLNK5_SOAP_##sname(OLNK5_SOAP_FIELD_) const char *typeName() const override { return TypeName; } \
        using SoapRecord::members; \
        QVector<SoapMember> members() override { return {OLNK5_SOAP_##sname(OLNK5_SOAP_MEMBER_)}; } \
    };
// Each row defines both its request and its result class, so a result structure name may appear in
// only one row, or the class would be defined twice.
#define OLNK5_SOAP_RECORDS_OF_OP_(service, op, kind, result) OLNK5_SOAP_RECORD_(op) OLNK5_SOAP_RECORD_(result)
OLNK5_SOAP_OPERATIONS(OLNK5_SOAP_RECORDS_OF_OP_)
#undef OLNK5_SOAP_RECORDS_OF_OP_
#undef OLNK5_SOAP_RECORD_
#undef OLNK5_SOAP_MEMBER_
#undef OLNK5_SOAP_FIELD_

// The services with their paths under the admin backend address.
enum class Service { WebApi, Product, Category, Producer, User, Order };
// Returns an empty string for a value outside the enum.
QString servicePath(Service service);  // "webapi/soap" ...
QString portTypeName(Service service); // "stWebApiBackendPortType" ...

// Operation traits: Service and Result type of a request structure.
template <typename Request>
struct Operation;
// The kind token is pasted into these names, so it must be exactly Struct or Array; Struct yields
// the structure, Array a QList of it.
#define OLNK5_SOAP_RESULT_Struct(t) t
#define OLNK5_SOAP_RESULT_Array(t) QList<t>
// isArray compares literal sizes: "Array" is 6 bytes and "Struct" 7. resultTypeName joins two
// literals, so for GetTaxList it gives "ArrayOfGetTaxListResponse".
#define OLNK5_SOAP_OP_TRAITS_(svc, op, kind, result) \
    template <> \
    struct Operation<op> { \
        using Result = OLNK5_SOAP_RESULT_##kind(result); \
        static constexpr Service service = Service::svc; \
        static constexpr bool isArray = sizeof(#kind) == sizeof("Array"); \
        static const char *resultTypeName() { return #kind[0] == 'A' ? "ArrayOf" #result : #result; } \
    };
OLNK5_SOAP_OPERATIONS(OLNK5_SOAP_OP_TRAITS_)
#undef OLNK5_SOAP_OP_TRAITS_

// The catalogue as data, for generic code and checks.
struct OperationInfo {
    // The service whose path the request is posted to.
    Service service;
    QString name;       // operation and request structure
    QString resultName; // "doLoginResponse", "ArrayOfGetTaxListResponse" ...
    QString itemName;   // the response structure (the array's item for arrays)
    // True when the result is a QList of itemName records.
    bool isArray;
};
// One entry per OLNK5_SOAP_OPERATIONS row, in that order, built on the first call and returned by
// reference.
const QVector<OperationInfo> &operations();
// A fresh, empty record of a structure of the catalogue; nullptr for an unknown name.
std::unique_ptr<SoapRecord> createRecord(const QString &typeName);

} // namespace stwebapi
