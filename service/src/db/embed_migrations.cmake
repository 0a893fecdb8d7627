# Turns service/migrations/{control,tenant}/NNNN_name.sql into a C++ source with one table per
# schema (run at build time: cmake -DMIGRATIONS_DIR=… -DOUTPUT=… -P embed_migrations.cmake).
# A badly named file or two files with one number stop the build.
cmake_minimum_required(VERSION 3.25)

function(cvl_migration_table schema folder out_var)
  file(GLOB files RELATIVE ${folder} ${folder}/*.sql)
  list(SORT files)
  set(entries "")
  set(seen "")
  foreach(file IN LISTS files)
    if(NOT file MATCHES "^([0-9][0-9][0-9][0-9])_([a-z0-9_]+)\\.sql$")
      message(FATAL_ERROR "migration ${schema}/${file}: name it NNNN_lower_case_name.sql")
    endif()
    set(number ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(number IN_LIST seen)
      message(FATAL_ERROR "migration ${schema}/${file}: another migration has number ${number}")
    endif()
    list(APPEND seen ${number})
    file(READ ${folder}/${file} sql)
    if(sql MATCHES "\\)cvl_sql\"")
      message(FATAL_ERROR "migration ${schema}/${file} contains the embedding delimiter")
    endif()
    math(EXPR version "${number}")
    string(APPEND entries "    {${version}, \"${name}\", R\"cvl_sql(${sql})cvl_sql\"},\n")
  endforeach()
  if(entries STREQUAL "")
    message(FATAL_ERROR "no migrations in ${folder}")
  endif()
  set(${out_var} "${entries}" PARENT_SCOPE)
endfunction()

cvl_migration_table(control ${MIGRATIONS_DIR}/control control_entries)
cvl_migration_table(tenant ${MIGRATIONS_DIR}/tenant tenant_entries)

set(source "// Generated from service/migrations by embed_migrations.cmake; do not edit.
#include \"db/migrations.hpp\"

namespace cvl::service::db {
namespace {

constexpr Migration kControlMigrations[] = {
${control_entries}};

constexpr Migration kTenantMigrations[] = {
${tenant_entries}};

}  // namespace

std::span<const Migration> embedded_migrations(Schema schema) {
  if (schema == Schema::Control) return kControlMigrations;
  return kTenantMigrations;
}

}  // namespace cvl::service::db
")

file(WRITE ${OUTPUT} "${source}")
