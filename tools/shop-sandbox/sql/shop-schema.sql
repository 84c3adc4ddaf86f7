-- Tables of the SOTE 5 shop as the sandbox keeps them: the catalogue, customer
-- accounts with their address data, and orders. Statements are separated by
-- lines holding a single ";" so that the loader can run them one by one.

CREATE TABLE IF NOT EXISTS st_tax (
  id INT NOT NULL AUTO_INCREMENT,
  vat DECIMAL(10,2) NOT NULL DEFAULT 0,
  vat_name VARCHAR(64) NOT NULL DEFAULT '',
  is_default TINYINT(1) NOT NULL DEFAULT 0,
  created_at DATETIME NULL,
  updated_at DATETIME NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_availability (
  id INT NOT NULL AUTO_INCREMENT,
  stock_from DECIMAL(10,2) NOT NULL DEFAULT 0,
  opt_availability_name VARCHAR(255) NOT NULL DEFAULT '',
  color VARCHAR(7) NULL,
  is_system_default TINYINT(1) NOT NULL DEFAULT 0,
  created_at DATETIME NULL,
  updated_at DATETIME NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_producer (
  id INT NOT NULL AUTO_INCREMENT,
  opt_name VARCHAR(255) NOT NULL DEFAULT '',
  url VARCHAR(255) NULL,
  image_filename VARCHAR(255) NULL,
  image_data MEDIUMBLOB NULL,
  created_at DATETIME NULL,
  updated_at DATETIME NULL,
  PRIMARY KEY (id),
  KEY st_producer_name (opt_name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_category (
  id INT NOT NULL AUTO_INCREMENT,
  parent_id INT NULL,
  opt_name VARCHAR(255) NOT NULL DEFAULT '',
  opt_description TEXT NULL,
  opt_image VARCHAR(255) NULL,
  image_data MEDIUMBLOB NULL,
  main_page TINYINT(1) NOT NULL DEFAULT 0,
  is_active TINYINT(1) NOT NULL DEFAULT 1,
  position INT NOT NULL DEFAULT 0,
  created_at DATETIME NULL,
  updated_at DATETIME NULL,
  PRIMARY KEY (id),
  KEY st_category_parent (parent_id),
  CONSTRAINT st_category_parent_fk FOREIGN KEY (parent_id) REFERENCES st_category (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_product (
  id INT NOT NULL AUTO_INCREMENT,
  code VARCHAR(255) NOT NULL,
  opt_name VARCHAR(255) NOT NULL DEFAULT '',
  opt_short_description TEXT NULL,
  opt_description TEXT NULL,
  price DECIMAL(10,2) NOT NULL DEFAULT 0,
  price_brutto DECIMAL(10,2) NOT NULL DEFAULT 0,
  opt_vat DECIMAL(10,2) NULL,
  tax_id INT NULL,
  producer_id INT NULL,
  availability_id INT NULL,
  stock DECIMAL(10,2) NULL,
  active TINYINT(1) NOT NULL DEFAULT 1,
  weight DECIMAL(10,3) NULL,
  opt_image VARCHAR(255) NULL,
  created_at DATETIME NULL,
  updated_at DATETIME NULL,
  PRIMARY KEY (id),
  UNIQUE KEY st_product_code (code),
  KEY st_product_producer (producer_id),
  KEY st_product_tax (tax_id),
  KEY st_product_availability (availability_id),
  CONSTRAINT st_product_tax_fk FOREIGN KEY (tax_id) REFERENCES st_tax (id) ON DELETE SET NULL,
  CONSTRAINT st_product_producer_fk FOREIGN KEY (producer_id) REFERENCES st_producer (id) ON DELETE SET NULL,
  CONSTRAINT st_product_availability_fk FOREIGN KEY (availability_id) REFERENCES st_availability (id) ON DELETE SET NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_product_has_category (
  id INT NOT NULL AUTO_INCREMENT,
  product_id INT NOT NULL,
  category_id INT NOT NULL,
  is_default TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  UNIQUE KEY st_product_has_category_pair (product_id, category_id),
  KEY st_product_has_category_category (category_id),
  CONSTRAINT st_phc_product_fk FOREIGN KEY (product_id) REFERENCES st_product (id) ON DELETE CASCADE,
  CONSTRAINT st_phc_category_fk FOREIGN KEY (category_id) REFERENCES st_category (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_product_has_wholesale (
  id INT NOT NULL AUTO_INCREMENT,
  product_id INT NOT NULL,
  price_a DECIMAL(10,2) NULL,
  price_b DECIMAL(10,2) NULL,
  price_c DECIMAL(10,2) NULL,
  opt_price_brutto_a DECIMAL(10,2) NULL,
  opt_price_brutto_b DECIMAL(10,2) NULL,
  opt_price_brutto_c DECIMAL(10,2) NULL,
  PRIMARY KEY (id),
  KEY st_product_has_wholesale_product (product_id),
  CONSTRAINT st_phw_product_fk FOREIGN KEY (product_id) REFERENCES st_product (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_product_image (
  id INT NOT NULL AUTO_INCREMENT,
  product_id INT NOT NULL,
  image_filename VARCHAR(255) NOT NULL DEFAULT '',
  image_data LONGBLOB NULL,
  is_default TINYINT(1) NOT NULL DEFAULT 0,
  created_at DATETIME NULL,
  updated_at DATETIME NULL,
  PRIMARY KEY (id),
  KEY st_product_image_product (product_id),
  CONSTRAINT st_product_image_product_fk FOREIGN KEY (product_id) REFERENCES st_product (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_countries (
  id INT NOT NULL AUTO_INCREMENT,
  iso_a2 CHAR(2) NOT NULL,
  iso_a3 CHAR(3) NULL,
  opt_name VARCHAR(255) NOT NULL DEFAULT '',
  is_active TINYINT(1) NOT NULL DEFAULT 1,
  PRIMARY KEY (id),
  UNIQUE KEY st_countries_iso_a2 (iso_a2)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS sf_guard_user (
  id INT NOT NULL AUTO_INCREMENT,
  username VARCHAR(128) NOT NULL,
  algorithm VARCHAR(128) NOT NULL DEFAULT 'sha1',
  salt VARCHAR(128) NOT NULL DEFAULT '',
  password VARCHAR(128) NOT NULL DEFAULT '',
  is_active TINYINT(1) NOT NULL DEFAULT 1,
  is_super_admin TINYINT(1) NOT NULL DEFAULT 0,
  is_confirm TINYINT(1) NOT NULL DEFAULT 0,
  last_login DATETIME NULL,
  created_at DATETIME NULL,
  updated_at DATETIME NULL,
  PRIMARY KEY (id),
  UNIQUE KEY sf_guard_user_username (username)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_user_data (
  id INT NOT NULL AUTO_INCREMENT,
  sf_guard_user_id INT NOT NULL,
  countries_id INT NULL,
  is_billing TINYINT(1) NOT NULL DEFAULT 0,
  is_default TINYINT(1) NOT NULL DEFAULT 0,
  name VARCHAR(255) NULL,
  surname VARCHAR(255) NULL,
  street VARCHAR(255) NULL,
  house VARCHAR(32) NULL,
  flat VARCHAR(32) NULL,
  code VARCHAR(16) NULL,
  town VARCHAR(255) NULL,
  phone VARCHAR(64) NULL,
  company VARCHAR(255) NULL,
  vat_number VARCHAR(32) NULL,
  crypt VARCHAR(64) NULL,
  created_at DATETIME NULL,
  updated_at DATETIME NULL,
  PRIMARY KEY (id),
  KEY st_user_data_user (sf_guard_user_id),
  CONSTRAINT st_user_data_user_fk FOREIGN KEY (sf_guard_user_id) REFERENCES sf_guard_user (id) ON DELETE CASCADE,
  CONSTRAINT st_user_data_country_fk FOREIGN KEY (countries_id) REFERENCES st_countries (id) ON DELETE SET NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_order_status (
  id INT NOT NULL AUTO_INCREMENT,
  opt_name VARCHAR(255) NOT NULL DEFAULT '',
  type VARCHAR(32) NOT NULL DEFAULT '',
  is_default TINYINT(1) NOT NULL DEFAULT 0,
  created_at DATETIME NULL,
  updated_at DATETIME NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_order_delivery (
  id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(255) NOT NULL DEFAULT '',
  cost DECIMAL(10,2) NOT NULL DEFAULT 0,
  cost_netto DECIMAL(10,2) NULL,
  opt_vat DECIMAL(10,2) NULL,
  payment_name VARCHAR(255) NULL,
  number VARCHAR(64) NULL,
  created_at DATETIME NULL,
  updated_at DATETIME NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_order_currency (
  id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(64) NOT NULL DEFAULT '',
  shortcut VARCHAR(8) NOT NULL DEFAULT '',
  exchange DECIMAL(12,4) NOT NULL DEFAULT 1,
  created_at DATETIME NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_order_user_data_billing (
  id INT NOT NULL AUTO_INCREMENT,
  countries_id INT NULL,
  country VARCHAR(255) NULL,
  name VARCHAR(255) NULL,
  surname VARCHAR(255) NULL,
  street VARCHAR(255) NULL,
  house VARCHAR(32) NULL,
  flat VARCHAR(32) NULL,
  code VARCHAR(16) NULL,
  town VARCHAR(255) NULL,
  phone VARCHAR(64) NULL,
  company VARCHAR(255) NULL,
  vat_number VARCHAR(32) NULL,
  created_at DATETIME NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_order_user_data_delivery (
  id INT NOT NULL AUTO_INCREMENT,
  countries_id INT NULL,
  country VARCHAR(255) NULL,
  name VARCHAR(255) NULL,
  surname VARCHAR(255) NULL,
  street VARCHAR(255) NULL,
  house VARCHAR(32) NULL,
  flat VARCHAR(32) NULL,
  code VARCHAR(16) NULL,
  town VARCHAR(255) NULL,
  phone VARCHAR(64) NULL,
  company VARCHAR(255) NULL,
  vat_number VARCHAR(32) NULL,
  created_at DATETIME NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_order (
  id INT NOT NULL AUTO_INCREMENT,
  number VARCHAR(32) NOT NULL DEFAULT '',
  sf_guard_user_id INT NULL,
  order_delivery_id INT NULL,
  order_user_data_delivery_id INT NULL,
  order_user_data_billing_id INT NULL,
  order_currency_id INT NULL,
  order_status_id INT NULL,
  is_confirmed TINYINT(1) NOT NULL DEFAULT 0,
  description TEXT NULL,
  opt_total_amount DECIMAL(10,2) NOT NULL DEFAULT 0,
  opt_is_payed TINYINT(1) NOT NULL DEFAULT 0,
  opt_client_email VARCHAR(255) NULL,
  client_ip VARCHAR(45) NULL,
  created_at DATETIME NULL,
  updated_at DATETIME NULL,
  PRIMARY KEY (id),
  KEY st_order_status_idx (order_status_id),
  KEY st_order_user_idx (sf_guard_user_id),
  CONSTRAINT st_order_user_fk FOREIGN KEY (sf_guard_user_id) REFERENCES sf_guard_user (id) ON DELETE SET NULL,
  CONSTRAINT st_order_status_fk FOREIGN KEY (order_status_id) REFERENCES st_order_status (id),
  CONSTRAINT st_order_delivery_fk FOREIGN KEY (order_delivery_id) REFERENCES st_order_delivery (id),
  CONSTRAINT st_order_currency_fk FOREIGN KEY (order_currency_id) REFERENCES st_order_currency (id),
  CONSTRAINT st_order_billing_fk FOREIGN KEY (order_user_data_billing_id) REFERENCES st_order_user_data_billing (id),
  CONSTRAINT st_order_delivery_data_fk FOREIGN KEY (order_user_data_delivery_id) REFERENCES st_order_user_data_delivery (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
CREATE TABLE IF NOT EXISTS st_order_product (
  id INT NOT NULL AUTO_INCREMENT,
  order_id INT NOT NULL,
  product_id INT NULL,
  code VARCHAR(255) NULL,
  name VARCHAR(255) NOT NULL DEFAULT '',
  price DECIMAL(10,2) NOT NULL DEFAULT 0,
  price_brutto DECIMAL(10,2) NULL,
  vat DECIMAL(10,2) NOT NULL DEFAULT 0,
  quantity DECIMAL(10,2) NOT NULL DEFAULT 1,
  created_at DATETIME NULL,
  updated_at DATETIME NULL,
  PRIMARY KEY (id),
  KEY st_order_product_order (order_id),
  KEY st_order_product_product (product_id),
  CONSTRAINT st_order_product_order_fk FOREIGN KEY (order_id) REFERENCES st_order (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
;
