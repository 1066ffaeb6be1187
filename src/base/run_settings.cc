#include "base/run_settings.h"

#include <cstring>

RunSettings run_settings;

/*
 * Defaults as the usage screen states them: keep a backup, width 78, no
 * squeezing, full conversion with a report, table errors reported but not
 * fatal, the table beside the program.  Kinsoku, which the screen does not
 * name, is off.
 */
void reset_run_settings() {
  std::memset(&run_settings, 0, sizeof run_settings);
  run_settings.keep_backup = true;
  run_settings.wrap_column = 78;
  run_settings.squeeze_blank = false;
  run_settings.kinsoku = false;
  run_settings.convert_mode = ConvertMode::ReportAndReplace;
  run_settings.table_error_mode = TableErrorMode::Report;
}
