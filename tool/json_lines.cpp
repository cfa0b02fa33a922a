#include "tool/json_lines.hpp"

#include <utility>

#include <nlohmann/json.hpp>

namespace mgraft {

namespace {

// Keys in the order they are set, for a reader's eye; the order means nothing to a parser.
using Json = nlohmann::ordered_json;

std::string line(const Json& record) {
  // A file name need not be UTF-8: its invalid bytes become U+FFFD rather than
  // ending the run with an exception.
  return record.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string jsonPageRecord(const std::string& page, const char* status, const char* reason, const char* sameAs) {
  Json record;
  record["page"] = page;
  record["status"] = status;
  if (reason != nullptr) record["reason"] = reason;
  if (sameAs != nullptr) record["same_as"] = sameAs;
  return line(record);
}

std::string jsonFolderRecord(const std::string& folder, const char* status, const char* reason) {
  Json record;
  record["folder"] = folder;
  record["status"] = status;
  record["reason"] = reason;
  return line(record);
}

std::string jsonJournalRecord(const std::string& journal, const char* status, const std::string& file,
                              const char* reason) {
  Json record;
  record["journal"] = journal;
  record["status"] = status;
  if (!file.empty()) record["file"] = file;
  record["reason"] = reason;
  return line(record);
}

std::string jsonMessageRecord(const char* key, const std::string& text) {
  Json record;
  record[key] = text;
  return line(record);
}

std::string jsonSummaryRecord(const JsonSummary& summary) {
  Json counts;
  counts["updated"] = summary.updated;
  counts["out_of_date"] = summary.outOfDate;
  counts["current"] = summary.current;
  counts["skipped"] = summary.skipped;
  counts["not_updated"] = summary.notUpdated;
  counts["problems"] = summary.problems;
  counts["exit_status"] = summary.exitStatus;
  Json record;
  record["summary"] = std::move(counts);
  return line(record);
}

}  // namespace mgraft
