// The records of --json: one JSON object per line, written with nlohmann/json.
//
// Every function gives one whole line, the object and a line feed. Keys stand
// in the order shown. A text that is not valid UTF-8 (a file name is any
// bytes) has each invalid byte replaced by U+FFFD, so every line parses.
//
//   {"page": P, "status": S}                   S: "updated", "out-of-date", "current", "restored"
//   {"page": P, "status": "skipped", "reason": R}          R: "empty", "no block"; for a page named
//                                                           by the user "not a target", "the source
//                                                           file", "excluded"
//   {"page": P, "status": "removed", "reason": "left by an interrupted run"}  a temporary file of
//                                                           a killed run (not counted)
//   {"page": P, "status": "skipped", "reason": "same file", "same_as": Q}
//   {"page": P, "status": "not-updated", "reason": R}      R: the reason of the text line
//   {"folder": F, "status": S, "reason": R}    S: "not-listed", "not-entered", "unreachable"
//   {"journal": J, "status": S, "file": P, "reason": R}     S: "not-restored", "left-alone";
//                                                           "file" only when the page is known
//   {"problem": LINE}, {"stop": LINE}          any other problem line, and a line that ends the run
//   {"summary": {"updated": N, "out_of_date": N, "current": N, "skipped": N,
//                "not_updated": N, "problems": N, "exit_status": N}}
//
// P, Q, F and J are paths from the start folder with "/" between names ("."
// for the start folder itself); "problems" counts the folder, journal,
// problem and stop records.
#pragma once

#include <cstdint>
#include <string>

namespace mgraft {

// The counts of the summary record.
struct JsonSummary {
  std::int64_t updated = 0;
  std::int64_t outOfDate = 0;
  std::int64_t current = 0;
  std::int64_t skipped = 0;
  std::int64_t notUpdated = 0;
  std::int64_t problems = 0;
  int exitStatus = 0;
};

// `reason` and `sameAs` are left out when null.
std::string jsonPageRecord(const std::string& page, const char* status, const char* reason, const char* sameAs);
std::string jsonFolderRecord(const std::string& folder, const char* status, const char* reason);
// `file` is left out when empty.
std::string jsonJournalRecord(const std::string& journal, const char* status, const std::string& file,
                              const char* reason);
// {key: text}, for "problem" and "stop".
std::string jsonMessageRecord(const char* key, const std::string& text);
std::string jsonSummaryRecord(const JsonSummary& summary);

}  // namespace mgraft
