/*
 * Prepares the state that the engine's parts share: ResetEngine clears files, cache and cipher
 * bindings, and UseLogTexts fills in the error log's words and callbacks.
 */
#include "archiver/engine_setup.h"

#include "archiver/archiver_state.h"
#include "archiver/cipher/cipher_layer.h"
#include "archiver/files/db_file_object.h"
#include "archiver/files/db_page_cache.h"
#include "archiver/files/io_retry_log.h"
#include "archiver/resource_texts.h"

namespace po::archiver {

void ResetEngine(ArchiverState& state) {
  // This forgets a handle without closing it, so both files must be closed beforehand.
  InitDbFileObject(state.mailbox_file);
  InitDbFileObject(state.post_office_file);
  // Pages are looked up by file number, so one left over would answer for the next file opened
  // under that number.
  ThePageCache().Reset();
  ClearCipherHandles();
  SetReadOnlyAccess(state.read_only);
}

void UseLogTexts(ResourceTexts& texts, const CountrySettings& country, std::function<std::string()> user_name) {
  IoLogTexts& log = TheIoLogTexts();
  log.writing = texts.Get(text_number::kLogWriting);
  log.verifying = texts.Get(text_number::kLogVerifying);
  log.reading = texts.Get(text_number::kLogReading);
  log.final_error = texts.Get(text_number::kLogFinal);
  log.warning = texts.Get(text_number::kLogWarning);
  log.offset = texts.Get(text_number::kLogOffset);
  log.tried = texts.Get(text_number::kLogTries);
  log.failed = texts.Get(text_number::kLogFailedEnd);
  log.fatal = texts.Get(text_number::kLogFailedStart);
  // The country is captured by value, and the date is taken anew at each call.
  log.date_text = [country] { return FormatDateText(GetDosDate(), country); };
  log.time_text = [&texts, country] { return FormatTimeText(GetDosTime(), texts, country); };
  log.user_name = std::move(user_name);
}

}  // namespace po::archiver
