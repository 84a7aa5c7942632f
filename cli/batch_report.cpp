/*
 * Builds the JSON report lines of a batch and writes them to standard output or to an atomic file.
 * Utf8Length measures one UTF-8 sequence. IsUtf8 and JsonString walk text with it, so invalid
 * bytes are detected or replaced, and AddPath pairs a non-UTF-8 path with its Base64 bytes. Open
 * must succeed before Add writes anything. Finish decides whether the temporary file is committed
 * or dropped.
 */
#include "cli/batch_report.h"

#include <cstdio>

#include "core/text.h"
#include "platform/console.h"
#include "platform/files.h"

namespace tarnwick {
namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0.
size_t Utf8Length(std::string_view text) {
  // text must not be empty, because byte(0) is read unchecked; both callers pass a suffix that
  // starts below text.size().
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // Lead bytes 0x80 to 0xC1 (continuation bytes and the overlong leads 0xC0 and 0xC1) and 0xF5 and
  // above reach the final branch and give 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    // For example, ED A0 80 would encode U+D800: its second byte 0xA0 is above high 0x9F, so the
    // length is 0.
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // The size test comes first, so a sequence cut off at the end of text is rejected before byte(1)
  // is read.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

const char* ResultText(const FileResult& r) { return r.ok ? "converted" : r.skipped ? "skipped" : "failed"; }

// A path field, and beside it the exact bytes of a path that is not UTF-8.
void AddPath(std::string& line, const char* key, const std::string& path) {
  line += std::string("\"") + key + "\":" + JsonString(path);
  if (!IsUtf8(path)) line += std::string(",\"") + key + "_base64\":\"" + Base64(path) + '"';
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8Length(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8Length(text.substr(i));
    if (length == 0) {
      json += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c == '\n') {
      json += "\\n";
    } else if (c == '\r') {
      json += "\\r";
    } else if (c == '\t') {
      json += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      json += escaped;
    } else {
      json.append(text.substr(i, length));
    }
    i += length;
  }
  return json + '"';
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each step packs three bytes into 24 bits and emits four 6-bit digits, padding a short last
  // group. For "ab", the group is 0x616200, the digits are 24, 22 and 8 plus one '=', giving
  // "YWI=".
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

std::string ReportLine(const FileResult& r, int64_t outputSize, bool dryRun) {
  std::string line = "{";
  AddPath(line, "input", r.inputPath);
  line += ',';
  if (r.named)
    AddPath(line, "output", r.outputPath);
  else
    line += "\"output\":null";
  line += std::string(",\"result\":\"") + ResultText(r) + '"';
  line += ",\"reason\":";
  // Only failures carry a reason; converted and skipped files get null.
  line += r.ok || r.skipped ? std::string("null") : JsonString(ReasonText(r.reason));
  line += ",\"size\":" + (outputSize >= 0 ? std::to_string(outputSize) : std::string("null"));
  line += ",\"milliseconds\":" + std::to_string(r.milliseconds);
  line += std::string(",\"damaged\":") + (r.damaged ? "true" : "false");
  if (dryRun) line += ",\"dry_run\":true";
  return line + '}';
}

BatchReport::BatchReport() = default;
BatchReport::~BatchReport() = default;

bool BatchReport::Open(const std::string& name, const std::string& currentFolder) {
  if (name == "-") {
    toStdout_ = true;
    return true;
  }
  path_ = StartsWith(name, "/") ? name : currentFolder + name;
  // A folder, or a name ending in "/", is no report file.
  if (EndsWith(path_, "/") || IsFolder(path_)) return false;
  file_ = std::make_unique<AtomicFile>(path_);
  // If the file fails to open, path_ still holds the name while IsOpen turns false, so Add writes
  // nothing.
  if (!file_->IsOpen()) file_.reset();
  return file_ != nullptr;
}

void BatchReport::Add(const FileResult& r, bool dryRun) {
  if (!IsOpen()) return;
  // The size of what is at the output path now: this run's file or the
  // one that made it skip. A dry run wrote nothing.
  int64_t size = -1;
  // Every negative FileSize result becomes -1, which ReportLine writes as null.
  if (r.named && (r.skipped || (r.ok && !dryRun))) size = FileSize(r.outputPath);
  const std::string line = ReportLine(r, size < 0 ? -1 : size, dryRun);
  if (toStdout_) {
    PrintLine(line);
  } else {
    file_->Write(line.data(), line.size());
    file_->Write("\n", 1);
  }
}

bool BatchReport::Finish(bool finished) {
  // A report on standard output, or one never opened, has nothing to commit and counts as success.
  if (file_ == nullptr) return true;
  // Only kFileMissing lets a stopped run's partial report be committed; any other FileSize result
  // keeps the file already there.
  if (!finished && FileSize(path_) != kFileMissing) {
    file_.reset();  // removes the temporary file; the earlier report stays
    return true;
  }
  const bool ok = file_->Commit(true);
  file_.reset();
  return ok;
}

}  // namespace tarnwick
