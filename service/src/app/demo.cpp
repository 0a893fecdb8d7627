/*
 * Creates the demo workspace with its owner and staff, prints their passwords, then loads a
 * catalogue, stock and trade into it. seed_demo opens the storage and takes one of three paths: a
 * new workspace is registered and provisioned, one without staff gets them along with a new owner
 * password, and a complete one goes straight to the loaders. The accounts must be committed before
 * their passwords are printed, and the passwords flushed before loading begins. The loaders return
 * counts of what they added, which decide what a rerun reports.
 */
#include "app/demo.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/demo_catalogue.hpp"
#include "app/demo_delivery.hpp"
#include "app/demo_history.hpp"
#include "app/demo_local_api.hpp"
#include "app/demo_purchases.hpp"
#include "app/demo_stock.hpp"
#include "domain/calendar_date.hpp"
#include "app/serve.hpp"
#include "auth/password.hpp"
#include "db/db.hpp"
#include "db/ids.hpp"
#include "tenancy/permissions.hpp"
#include "tenancy/provisioning.hpp"
#include "tenancy/registration.hpp"

namespace cvl::service::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCommand = "seed-demo";

constexpr db::Sql kTenantStatus = "SELECT status FROM tenants WHERE code = :code";
constexpr db::Sql kHeadOffice = "SELECT id FROM branches WHERE is_head_office = 1";
constexpr db::Sql kDefaultWarehouse = "SELECT id FROM warehouses WHERE is_default = 1";
constexpr db::Sql kInsertUser =
    "INSERT INTO users (id, username, email, full_name, phone, password_hash, default_branch_id, "
    "default_warehouse_id, password_changed_at, created_at, updated_at) VALUES (:id, :username, :email, "
    ":full_name, :phone, :password_hash, :branch_id, :warehouse_id, :now, :now, :now)";
// Selecting the role means an unknown code inserts no row instead of failing; add_staff notices
// this by the row count.
constexpr db::Sql kGrantRole =
    "INSERT INTO user_roles (user_id, role_id) SELECT :user_id, id FROM roles WHERE code = :role";
constexpr db::Sql kUserBranch = "INSERT INTO user_branches (user_id, branch_id) VALUES (:user_id, :branch_id)";
constexpr db::Sql kUserWarehouse =
    "INSERT INTO user_warehouses (user_id, warehouse_id) VALUES (:user_id, :warehouse_id)";
// The column is lowered but the parameter is not, so the caller must pass a lower-case name, as
// those in kStaff are.
constexpr db::Sql kUserExists = "SELECT id FROM users WHERE lower(username) = :username";
constexpr db::Sql kSetOwnerPassword =
    "UPDATE users SET password_hash = :password_hash, password_changed_at = :now, updated_at = :now, "
    "version = version + 1 WHERE is_owner = 1";

// The demo staff, one for each system role beside the owner's.
struct DemoUser {
  std::string_view role;
  std::string_view username;
  std::string_view full_name;
  std::string_view phone;
};
constexpr DemoUser kOwner{tenancy::kOwnerRole, "owner", "Rajesh Deshpande", "9822012345"};
// The order matters: add_staff pairs entry i with the password at index i, and has_staff looks for
// the first entry as the sign that the staff are in.
constexpr DemoUser kStaff[] = {
    {"ADMINISTRATOR", "admin", "Sunita Kulkarni", "9822012346"},
    {"BILLING_CLERK", "billing", "Amit Patil", "9822012347"},
    {"PURCHASE_MANAGER", "purchase", "Neha Joshi", "9822012348"},
    {"STOCK_KEEPER", "stock", "Ganesh Pawar", "9822012349"},
    {"ACCOUNTANT", "accounts", "Priya Iyer", "9822012350"},
    {"DELIVERY_MANAGER", "dispatch", "Vikram Shinde", "9822012351"},
    {"DELIVERY_AGENT", "agent", "Santosh More", "9822012352"},
};
constexpr std::string_view kEmailDomain = "@demopharma.example";

// Holds the password in plain text until it has been hashed for the database and printed. The role
// is a view of the constant in kOwner or kStaff, which outlives the list.
struct Credential {
  std::string username;
  std::string password;
  std::string_view role;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "corvandel-service %s: %s\n", std::string(kCommand).c_str(), message.c_str());
  return kExitFailure;
}

int catalogue_failed(const cvl::Error& error) {
  return fail("loading the demo catalogue failed: " + error.message +
              "\nRun seed-demo again to load the rest; what is loaded stays.");
}

void print_loaded(const CatalogueCounts& counts) {
  std::printf("Demo catalogue loaded: %s.\n", counts.describe().c_str());
}

// What the opening stock and the history added.
struct ActivityCounts {
  StockCounts stock;
  HistoryCounts history;
  PurchaseCounts purchases;
  DeliveryCounts delivery;
  // Lets a rerun tell "nothing was changed" from "the rest was posted". Stock and purchases are
  // judged by their adjustments and bills, not by their line counts.
  bool nothing() const {
    return stock.adjustments == 0 && history.nothing() && purchases.bills == 0 && delivery.nothing();
  }
};

// The opening stock, then the months of trade on it; both carry on where an earlier run stopped.
cvl::Result<ActivityCounts> load_activity(db::TenantStore& store) {
  // The last argument turns parse exceptions off, so bad JSON comes back as a discarded value that
  // has to be tested before use.
  const http::Json catalogue = http::Json::parse(demo_catalogue_json(), nullptr, false);
  if (catalogue.is_discarded()) return cvl::Error{"the demo catalogue is not JSON"};
  auto owner = workspace_owner(store, kDemoTenantCode);
  if (!owner) return cvl::prefixed("finding the workspace's owner: ", owner.error());
  const LocalApi api(store, std::move(owner).value());
  // Filled step by step. An error returns at once and drops the counts of the steps already done,
  // so a failed run reports the error without them.
  ActivityCounts counts;
  auto stock = load_demo_stock(api, catalogue, domain::today_utc());
  if (!stock) return cvl::prefixed("posting the opening stock: ", stock.error());
  counts.stock = *stock;
  auto history = load_demo_history(store, api, catalogue, kDemoTenantCode);
  if (!history) return cvl::prefixed("posting the history: ", history.error());
  counts.history = *history;
  auto purchases = load_demo_purchases(api, catalogue, domain::today_utc());
  if (!purchases) return cvl::prefixed("posting the supplier bills: ", purchases.error());
  counts.purchases = *purchases;
  auto delivery = load_demo_delivery(api, catalogue);
  if (!delivery) return cvl::prefixed("setting up the deliveries: ", delivery.error());
  counts.delivery = *delivery;
  return counts;
}

int activity_failed(const cvl::Error& error) {
  return fail("loading the demo stock and history failed: " + error.message +
              "\nRun seed-demo again to finish; what is posted stays.");
}

// A part that added nothing prints no line, so a rerun shows just what it added itself.
void print_activity(const ActivityCounts& counts) {
  if (counts.stock.adjustments > 0) {
    std::printf("Demo opening stock posted: %d adjustments with %d batch lines.\n", counts.stock.adjustments,
                counts.stock.lines);
  }
  if (counts.purchases.bills > 0) {
    std::printf("Demo supplier bills posted: %d with %d lines.\n", counts.purchases.bills, counts.purchases.lines);
  }
  if (!counts.delivery.nothing()) {
    std::printf("Demo delivery set-up added: %d route with %d stops, %d agent, %d vehicle.\n", counts.delivery.routes,
                counts.delivery.stops, counts.delivery.agents, counts.delivery.vehicles);
  }
  if (!counts.history.nothing()) {
    std::printf("Demo history posted: %s", counts.history.describe().c_str());
    if (counts.history.refused > 0) std::printf(" (%d left out as the service refused them)", counts.history.refused);
    std::printf(".\n");
  }
}

// The registration form as a distributor in Pune would fill it in.
http::Json demo_registration(const std::string& owner_password) {
  // The user name and phone come from kOwner, so the account registered is the one printed later.
  // A GSTIN begins with its state's code, here 27, so gstin and stateCode have to change together.
  return {{"tenantCode", std::string(kDemoTenantCode)},
          {"legalName", "Demo Pharma Distributors Private Limited"},
          {"tradeName", "Demo Pharma Distributors"},
          {"gstin", "27AAECD4821K1ZL"},
          {"stateCode", "27"},
          {"city", "Pune"},
          {"phone", std::string(kOwner.phone)},
          {"adminFullName", std::string(kOwner.full_name)},
          {"adminEmail", std::string(kOwner.username) + std::string(kEmailDomain)},
          {"adminUsername", std::string(kOwner.username)},
          {"adminPassword", owner_password}};
}

cvl::Result<std::shared_ptr<db::Db>> open_demo(db::TenantStore& store) {
  CVL_TRY(code, db::TenantCode::parse(kDemoTenantCode));
  return store.open(code);
}

// The staff are added in one transaction, so one of them present means all are.
cvl::Result<bool> has_staff(db::TenantStore& store) {
  CVL_TRY(tenant, open_demo(store));
  CVL_TRY(found, tenant->query_optional(kUserExists, {{"username", std::string(kStaff[0].username)}}));
  return found.has_value();
}

// Adds the staff and, when given, sets the owner's password in the same transaction.
cvl::Status add_staff(db::TenantStore& store, const std::vector<Credential>& staff,
                      const std::string* new_owner_password) {
  CVL_TRY(tenant, open_demo(store));
  // The inserts and the owner's new password go through this one transaction and count once the
  // commit at the end succeeds. has_staff relies on that: a partial commit would make a later run
  // take the staff for complete.
  CVL_TRY(tx, tenant->begin(db::Access::ReadWrite));
  // The demo users share the head office and the default warehouse, so the workspace must have
  // been provisioned before this runs.
  CVL_TRY(branch, tx.query_one(kHeadOffice));
  CVL_TRY(warehouse, tx.query_one(kDefaultWarehouse));
  const std::string now = db::timestamp_utc(std::chrono::system_clock::now());
  if (new_owner_password != nullptr) {
    auto hash = auth::hash_password(*new_owner_password);
    if (!hash) return hash.error();
    CVL_CHECK(tx.execute(kSetOwnerPassword, {{"password_hash", *hash}, {"now", now}}));
  }
  // staff must follow the order of kStaff and be no longer than it, since the index reaches into
  // both. The owner is not part of the list.
  for (std::size_t i = 0; i < staff.size(); ++i) {
    const DemoUser& user = kStaff[i];
    CVL_TRY(hash, auth::hash_password(staff[i].password));
    // The id is made here, not read back, because the three link rows below need it too.
    const std::string id = db::new_id();
    const std::string branch_id = branch.text("id");
    const std::string warehouse_id = warehouse.text("id");
    // The user row goes first, as the role, branch and warehouse rows refer to its id.
    for (auto [sql, params] : std::initializer_list<std::pair<db::Sql, db::Params>>{
             {kInsertUser,
              {{"id", id},
               {"username", std::string(user.username)},
               {"email", std::string(user.username) + std::string(kEmailDomain)},
               {"full_name", std::string(user.full_name)},
               {"phone", std::string(user.phone)},
               {"password_hash", hash},
               {"branch_id", branch_id},
               {"warehouse_id", warehouse_id},
               {"now", now}}},
             {kGrantRole, {{"user_id", id}, {"role", std::string(user.role)}}},
             {kUserBranch, {{"user_id", id}, {"branch_id", branch_id}}},
             {kUserWarehouse, {{"user_id", id}, {"warehouse_id", warehouse_id}}},
         }) {
      CVL_TRY(done, tx.execute(sql, params));
      // Each of the four statements has to add exactly one row. kGrantRole is the one that can add
      // none without an error, hence the wording. Returning here skips the commit.
      if (done != 1) return cvl::Error{"role " + std::string(user.role) + " is missing from the workspace"};
    }
  }
  return tx.commit();
}

int seed_demo(const ParsedOptions& parsed) {
  // parse_options has refused a call without --data, so this dereference finds a value. Without
  // --postgres the second member is nullopt.
  const StorageOptions options{*parsed.value("data"), parsed.value("postgres")};
  std::error_code error;
  // A folder that is there already is no error, so reruns pass.
  fs::create_directories(options.data_folder, error);
  if (error) return fail("cannot make the data folder " + options.data_folder.string() + ": " + error.message());
  auto store = open_storage(options);
  if (!store) return fail(store.error().message);

  // Passwords are made before it is known whether they are needed. For a workspace that is already
  // complete they are dropped, neither stored nor shown.
  std::vector<Credential> credentials{{std::string(kOwner.username), generate_password(), kOwner.role}};
  for (const auto& user : kStaff) credentials.push_back({std::string(user.username), generate_password(), user.role});
  // Leaves out the owner at index 0, so that staff[i] lines up with kStaff[i]: 8 credentials give
  // 7 staff.
  const std::vector<Credential> staff(credentials.begin() + 1, credentials.end());

  // There are two layers to test: a failed query ends the run, while a query that finds no row
  // means there is no demo workspace yet and leads to the registration below.
  auto existing = (*store)->control().query_optional(kTenantStatus, {{"code", std::string(kDemoTenantCode)}});
  if (!existing) return fail(existing.error().message);
  if (*existing) {
    const std::string status = (*existing)->text("status");
    // A workspace in another state is left untouched, because its provisioning job has to be
    // finished before staff or goods can be added.
    if (status != "ACTIVE") {
      return fail("the demo workspace exists but is " + status +
                  "; 'corvandel-service provision --resume JOB' finishes a failed set-up");
    }
    auto complete = has_staff(**store);
    if (!complete) return fail("reading the demo workspace: " + complete.error().message);
    if (*complete) {
      // The staff are in, so only the catalogue may be unfinished (a run stopped while loading it).
      auto loaded = load_demo_catalogue(**store, kDemoTenantCode, demo_catalogue_json());
      if (!loaded) return catalogue_failed(loaded.error());
      auto activity = load_activity(**store);
      if (!activity) return activity_failed(activity.error());
      if (loaded->nothing() && activity->nothing()) {
        std::printf("The demo workspace (organisation code %s) exists already; nothing was changed.\n"
                    "Its passwords were shown when it was made and cannot be shown again.\n",
                    std::string(kDemoTenantCode).c_str());
      } else {
        // When both the catalogue and the activity added something, the sentence names the
        // catalogue and print_activity still lists the other.
        std::printf("The demo workspace (organisation code %s) exists already; the rest of its %s.\n"
                    "Its passwords were shown when it was made and cannot be shown again.\n",
                    std::string(kDemoTenantCode).c_str(),
                    loaded->nothing() ? "stock and history was posted" : "catalogue was loaded");
        if (!loaded->nothing()) print_loaded(*loaded);
        print_activity(*activity);
      }
      return kExitOk;
    }
    // An earlier run stopped after the set-up and before the staff were added, so no password
    // was ever shown: the owner gets a new one along with the staff.
    if (auto added = add_staff(**store, staff, &credentials.front().password); !added) {
      return fail("adding the demo users failed: " + added.error().message);
    }
  } else {
    auto registration = tenancy::read_registration(demo_registration(credentials.front().password));
    if (!registration) {
      std::string fields;
      // Joins the field errors into one line, as " field: message;" for each.
      for (const auto& [field, message] : registration.error().errors) fields += " " + field + ": " + message + ";";
      return fail("the demo registration is not valid:" + fields);
    }
    auto owner_hash = auth::hash_password(registration->password);
    if (!owner_hash) return fail("hashing a password: " + owner_hash.error().message);
    auto job = tenancy::create_provisioning_job(**store, *registration, *owner_hash);
    if (!job) return fail("cannot record the demo workspace: " + job.error().detail);

    tenancy::Provisioner provisioner(**store);
    // The job runs to its end in this process before the staff are added, since they need the
    // workspace's roles, head office and default warehouse. On failure the message gives the job
    // number that provision --resume asks for.
    if (auto ran = provisioner.run(job->job_id); !ran) {
      return fail("setting up the demo workspace failed (job " + job->job_id + "): " + ran.error().message);
    }
    // With nullptr the owner keeps the password whose hash went into the job, which is the one
    // printed below.
    if (auto added = add_staff(**store, staff, nullptr); !added) {
      return fail("adding the demo users failed: " + added.error().message);
    }
  }

  // Reached by a new workspace and by one that has just got its missing staff; in both cases the
  // whole credentials list is now valid.
  std::printf("Demo workspace created: organisation code %s (%s).\n"
              "Sign in with one of these. The passwords are shown only now; note the ones you need.\n",
              std::string(kDemoTenantCode).c_str(), "Demo Pharma Distributors");
  std::printf("  %-10s %-16s %s\n", "USER", "PASSWORD", "ROLE");
  for (const auto& credential : credentials) {
    std::printf("  %-10s %-16s %s\n", credential.username.c_str(), credential.password.c_str(),
                std::string(credential.role).c_str());
  }
  // The passwords are out before the catalogue loads: a failure there must not lose them, and a
  // rerun finishes the catalogue.
  std::fflush(stdout);
  auto loaded = load_demo_catalogue(**store, kDemoTenantCode, demo_catalogue_json());
  if (!loaded) return catalogue_failed(loaded.error());
  print_loaded(*loaded);
  std::fflush(stdout);
  auto activity = load_activity(**store);
  if (!activity) return activity_failed(activity.error());
  print_activity(*activity);
  return kExitOk;
}

}  // namespace

// Gives 12 random characters in three groups, as xxxx-xxxx-xxxx, so 14 with the dashes, which fits
// the 16-wide column of the printed table. The alphabet of 57 leaves out l, I, O, 0 and 1, which
// are easily misread when copied by hand.
std::string generate_password() {
  static constexpr std::string_view kAlphabet = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  // Must come before the random draws. Repeated calls are harmless, as libsodium then returns 1; a
  // negative result means it could not start, and no password can be made.
  if (sodium_init() < 0) std::abort();
  for (;;) {
    std::string password;
    for (int i = 0; i < 12; ++i) {
      // Puts a dash before characters 4 and 8, counted from 0, and so none at either end.
      if (i > 0 && i % 4 == 0) password += '-';
      // randombytes_uniform avoids the bias that a plain remainder by 57 would bring.
      password += kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))];
    }
    const auto has = [&](int (*test)(int)) {
      // The cast matters because the character tests are undefined for negative values, which a
      // plain char can hold.
      return std::any_of(password.begin(), password.end(), [&](char c) { return test(static_cast<unsigned char>(c)) != 0; });
    };
    // A draw without a digit, a capital or a small letter is thrown away whole, not patched, so
    // the accepted passwords stay equally likely. About one draw in six has no digit: (49/57) to
    // the power 12 is roughly 0.16.
    if (has(std::isdigit) && has(std::isupper) && has(std::islower)) return password;
  }
}

// The two flags that close an option are required and repeatable. The data option is spelled out
// here instead of using kDataOption because this command creates a missing folder, while the
// commands sharing that one expect existing data.
CommandSpec seed_demo_command() {
  return {kCommand,
          "create the demo workspace (organisation code demo) with its catalogue and print its users' passwords once",
          {
              {"data", "DIR", "the service's data folder (created when missing)", true, false},
              {"postgres", "URL", "the PostgreSQL server the service keeps its data in", false, false},
          },
          seed_demo};
}

}  // namespace cvl::service::app
