/*
 * Hands the arguments to the command table; its result becomes the exit status.
 */
#include "app/command_line.hpp"

int main(int argc, char** argv) {
  return cvl::service::app::run_command_line(cvl::service::app::command_table(), argc, argv);
}
