/*
 * Describes every action of the main window in one static table. Each entry ties a TfAppMain
 * QAction member, given as a member pointer, to its object name, caption, tooltip, theme icon
 * name, category caption and shortcut. A last field holds either a page constant or -1. The table
 * is built on the first call to actionDefs, and the same vector is returned for the rest of the
 * program, so its order and contents are fixed once it exists. Several pages reuse the same keys
 * (Insert, F5, Ctrl+W), each entry bound to its own page.
 */
#include "app/client/mainwindow/TfAppMain.h"

// The main window's actions as one table.

namespace {

// Category captions. Every entry of the table names one of these five, so a new category needs a
// constant here and entries that use it.
const char *const kCatApp = "Aplikacja";
const char *const kCatCategories = "Towary - kategorie";
const char *const kCatProducts = "Towary - produkty";
const char *const kCatCustomers = "Kontrahenci";
const char *const kCatOrders = "Zamówienia";

} // namespace

// Returns a const reference, so callers can read the table but never change it.
const QVector<TfAppMain::ActionDef> &TfAppMain::actionDefs()
{
    // Shortcut values used by the table. They are locals rebuilt on each call but read only during
    // the first one, when the static is initialised. none is the empty sequence, for actions
    // without a shortcut.
    const QKeySequence none, ins(Qt::Key_Insert), del(Qt::Key_Delete), f5(Qt::Key_F5), ctrlF5(Qt::CTRL | Qt::Key_F5),
        ctrlP(Qt::CTRL | Qt::Key_P), ctrlR(Qt::CTRL | Qt::Key_R), ctrlW(Qt::CTRL | Qt::Key_W);
    // A function-local static is initialised once, on the first call. The language makes that
    // initialisation run only once even if several threads call at the same time, and later calls
    // skip this block.
    static const QVector<ActionDef> defs = {
        {&TfAppMain::m_actAppClose, "actAppClose", "Zakończ", "", "application-exit", kCatApp, none, -1},
        {&TfAppMain::m_actAppAbout, "actAppAbout", "O programie...", "O programie...", "help-about", kCatApp, none, -1},
        {&TfAppMain::m_actAppIsNewerVer, "actAppIsNewerVer", "Czy jest nowsza wersja?", "Czy jest nowsza wersja?",
         "system-software-update", kCatApp, none, -1},
        {&TfAppMain::m_actAppShowMain, "actAppShowMain", "Pokaż okno", "", "", kCatApp, none, -1},
        {&TfAppMain::m_actAppBackgroundSynchronize, "actAppBackgroundSynchronize", "Synchronizuj w tle",
         "Włącz synchronizację w tle.", "chronometer", kCatApp, none, -1},
        {&TfAppMain::m_actProductsSynchronize, "actProductsSynchronize", "Synchronizuj", "Uaktualnij dane w sklepie SOTe.",
         "folder-sync", kCatApp, none, -1},

        {&TfAppMain::m_actProductsCategoryAdd, "actProductsCategoryAdd", "Dodaj kategorię", "Dodaj kategorię", "folder-new",
         kCatCategories, none, -1},
        {&TfAppMain::m_actProductsCategoryAddSub, "actProductsCategoryAddSub", "Dodaj podkategorię", "", "folder-add",
         kCatCategories, none, -1},
        {&TfAppMain::m_actProductsCategoryEdit, "actProductsCategoryEdit", "Edytuj kategorię", "Edytuj kategorię",
         "document-edit", kCatCategories, none, -1},
        {&TfAppMain::m_actProductsCategoryDelete, "actProductsCategoryDelete", "Usuń kategorię", "Usuń kategorię", "edit-delete",
         kCatCategories, none, -1},
        {&TfAppMain::m_actProductsCategoryShowOnWWW, "actProductsCategoryShowOnWWW", "Pokaż panel WWW", "Pokaż panel WWW",
         "globe", kCatCategories, none, -1},
        {&TfAppMain::m_actProductsCategoryRefresh, "actProductsCategoryRefresh", "Odśwież", "Odśwież", "view-refresh",
         kCatCategories, ctrlF5, PageProducts},

        {&TfAppMain::m_actProductsLinkToWFMAG, "actProductsLinkToWFMAG", "Połącz", "Połącz z produktem w WF-MAGu", "insert-link",
         kCatProducts, ctrlP, PageProducts},
        {&TfAppMain::m_actProductsUnlinkWFMAG, "actProductsUnlinkWFMAG", "Rozłącz", "Usuń połączenie z produktem w WF-MAGu",
         "remove-link", kCatProducts, ctrlR, PageProducts},
        {&TfAppMain::m_actProductsAdd, "actProductsAdd", "Dodaj", "Dodaj produkt z WF-MAGA do sklepu WWW", "list-add",
         kCatProducts, ins, PageProducts},
        {&TfAppMain::m_actProductsDelete, "actProductsDelete", "Usuń", "Usuń produkt ze sklepu WWW", "edit-delete", kCatProducts,
         del, PageProducts},
        {&TfAppMain::m_actProductsRefresh, "actProductsRefresh", "Odśwież", "Odśwież", "view-refresh", kCatProducts, f5,
         PageProducts},
        {&TfAppMain::m_actProductShowOnWWWPanel, "actProductShowOnWWWPanel", "Pokaż panel WWW", "Pokaż produkt w panelu WWW",
         "globe", kCatProducts, ctrlW, PageProducts},

        {&TfAppMain::m_actCustomerLink, "actCustomerLink", "Połącz", "Połącz z kontrahentem w WF-MAGu", "insert-link",
         kCatCustomers, ctrlP, PageCustomers},
        {&TfAppMain::m_actCustomerUnLink, "actCustomerUnLink", "Rozłącz", "Usuń połączenie z kontrahentem w WF-MAGu",
         "remove-link", kCatCustomers, ctrlP, PageCustomers},
        {&TfAppMain::m_actCustomerAddToWFMAG, "actCustomerAddToWFMAG", "Dodaj do WF-MAGa", "Dodaj kontrahenta do WF-MAGa",
         "contact-new", kCatCustomers, ins, PageCustomers},
        {&TfAppMain::m_actCustomerShowOnWWW, "actCustomerShowOnWWW", "Pokaż na WWW", "Edytuj dane kontrahenta w sklepie WWW",
         "globe", kCatCustomers, ctrlW, PageCustomers},
        {&TfAppMain::m_actCustomerRefresh, "actCustomerRefresh", "Odśwież", "Odśwież", "view-refresh", kCatCustomers, f5,
         PageCustomers},

        {&TfAppMain::m_actOrderCopyToWFMag, "actOrderCopyToWFMag", "Przepisz do WF-Maga", "Przepisz do WF-Maga",
         "document-export", kCatOrders, ins, PageOrders},
        {&TfAppMain::m_actOrderShowOnWWW, "actOrderShowOnWWW", "Pokaż w sklepie", "Pokaż w sklepie", "globe", kCatOrders, ctrlW,
         PageOrders},
        {&TfAppMain::m_actOrderRefresh, "actOrderRefresh", "Odśwież", "Odśwież", "view-refresh", kCatOrders, f5, PageOrders},
    };
    // The reference stays valid after return because it refers to the static, not to a local.
    return defs;
}
