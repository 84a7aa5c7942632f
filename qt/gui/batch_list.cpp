/*
 * Keeps the batch list as an input set keyed by path, a vector of iterators into that set giving
 * row order, and a parallel vector of results; rows_ and results_ always change together and keep
 * the same length. Add and Remove change the set inside a model reset, and Reindex rebuilds the
 * iterator vector while carrying each surviving row's result over. Display text is worked out per
 * cell on demand, including each file's size. Alongside, ListFileText writes the list as plain
 * lines or CSV, and ReadListFile reads either form back through the rules of a console input list,
 * using CsvFirstFields for CSV.
 */
#include "qt/gui/batch_list.h"

#include <algorithm>
#include <cstdio>

#include "core/messages.h"
#include "core/text.h"
#include "engine/run/input_walk.h"
#include "platform/files.h"

namespace tarnwick::gui {
namespace {

QString Text(const char* group, const char* key) { return QString::fromStdString(Lookup(group, key)); }

std::string NamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  // The text after the last slash: "/data/a.png" gives "a.png", a path with no slash comes back
  // whole, and a trailing slash gives "".
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The size column: bytes, or nothing for a file that is gone.
std::string SizeText(const std::string& path) {
  const int64_t size = FileSize(path);
  // A negative size is what the code takes to mean the file cannot be measured; the cell is then
  // left empty rather than showing a number.
  return size >= 0 ? std::to_string(size) : std::string();
}

// One list entry under the rules of a console input list.
long AddListedPath(std::string line, const std::string& listFolder, InputSet& set) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Line ends are stripped first, so CRLF lists work too; empty, blank-only and '#' lines add
  // nothing and count 0.
  if (line.empty() || line[0] == '#' || TrimBlanks(line).empty()) return 0;
  // A leading '/' marks an absolute path, taken as is; anything else is joined to listFolder by
  // plain concatenation, and the count AddBatchInput returns is passed on.
  return AddBatchInput(line[0] == '/' ? line : listFolder + line, {}, set);
}

}  // namespace

std::string ResultText(const RowResult& result) {
  switch (result.state) {
    case RowResult::State::None:
      return {};
    case RowResult::State::Converted:
      return "OK";
    case RowResult::State::Skipped:
      return "Skipped";
    case RowResult::State::Failed:
      return ReasonText(result.reason);
  }
  // Reached only by a value outside the enum; it gives an empty cell.
  return {};
}

BatchListModel::BatchListModel(QObject* parent) : QAbstractTableModel(parent) {}

int BatchListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has rows, and any valid parent has none.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BatchListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant BatchListModel::data(const QModelIndex& index, int role) const {
  // Guards against indices left over from before a reset.
  if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= rows_.size()) return {};
  const std::string& path = PathAt(index.row());
  // Only the size column is right-aligned, so the byte counts line up.
  if (role == Qt::TextAlignmentRole && index.column() == kSize)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  if (role == Qt::ToolTipRole) return QString::fromStdString(path);
  if (role != Qt::DisplayRole) return {};
  // Only the rows on screen are asked for: the size is read then, and the
  // list holds no more than the paths.
  switch (index.column()) {
    case kName:
      return QString::fromStdString(NamePart(path));
    case kFolder:
      return QString::fromStdString(FolderPart(path));
    case kSize:
      return QString::fromStdString(SizeText(path));
    case kResult:
      return QString::fromStdString(ResultText(ResultAt(index.row())));
    default:
      return {};
  }
}

QVariant BatchListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kName:
      // Only the name header comes from the catalogue; the other three are fixed English words.
      return Text("General", "Filename");
    case kFolder:
      return QStringLiteral("Folder");
    case kSize:
      return QStringLiteral("Size");
    case kResult:
      return QStringLiteral("Result");
    default:
      return {};
  }
}

long BatchListModel::Add(InputSet&& more) {
  long added = 0;
  beginResetModel();
  // Map nodes move over as they are; the rows already listed keep theirs,
  // so the row index below can be matched against the old one.
  while (!more.empty()) {
    // extract moves the node out whole, with its path and entry, and no element is copied.
    auto node = more.extract(more.begin());
    // When the path is already listed, insert refuses the node and it is dropped at the end of the
    // loop pass; only new paths are counted.
    if (set_.insert(std::move(node)).inserted) ++added;
  }
  // Reindex runs before endResetModel, so the view never reads rows_ and results_ while they
  // disagree with the set.
  Reindex();
  endResetModel();
  return added;
}

void BatchListModel::Remove(std::vector<int> rows) {
  // Sorting and removing repeats lets a single pass below match wanted rows against the row index
  // in order.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty()) return;
  beginResetModel();
  std::vector<InputSet::iterator> keptRows;
  std::vector<RowResult> keptResults;
  // The min keeps the reserve from underflowing when more indices than rows are passed.
  keptRows.reserve(rows_.size() - std::min(rows.size(), rows_.size()));
  keptResults.reserve(keptRows.capacity());
  size_t next = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    // An index beyond the last row never equals any i and so removes nothing.
    if (next < rows.size() && static_cast<size_t>(rows[next]) == i) {
      ++next;
      // The set entry is erased through the row's stored iterator; the kept iterators are reused
      // as they stand.
      set_.erase(rows_[i]);
      continue;
    }
    keptRows.push_back(rows_[i]);
    keptResults.push_back(results_[i]);
  }
  rows_ = std::move(keptRows);
  results_ = std::move(keptResults);
  endResetModel();
}

void BatchListModel::Reindex() {
  std::vector<InputSet::iterator> rows;
  std::vector<RowResult> results;
  rows.reserve(set_.size());
  results.reserve(set_.size());
  // Both the set and the old index run in path order: one pass matches them.
  size_t old = 0;
  for (auto it = set_.begin(); it != set_.end(); ++it) {
    rows.push_back(it);
    if (old < rows_.size() && rows_[old] == it) {
      results.push_back(results_[old]);
      ++old;
    } else {
      results.push_back(RowResult{});
    }
  }
  rows_ = std::move(rows);
  results_ = std::move(results);
}

void BatchListModel::SetResults(std::vector<RowResult> results) {
  // A short list is padded with None results and a long one cut to the row count, keeping the two
  // vectors the same length.
  results.resize(rows_.size());
  results_ = std::move(results);
  // Only the result column is reported changed, so the view repaints just that column.
  if (!rows_.empty()) emit dataChanged(index(0, kResult), index(static_cast<int>(rows_.size()) - 1, kResult));
}

std::string CsvField(const std::string& field, char delimiter) {
  // Example: with ',' the field say "hi" becomes "say ""hi"""; a leading or trailing blank forces
  // quotes as well, so it is kept on reading.
  const bool quote = field.find_first_of(std::string{delimiter, '"', '\n', '\r'}) != std::string::npos ||
                     (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!quote) return field;
  std::string out = "\"";
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string ListFileText(const BatchListModel& model, bool csv, char delimiter, long* count,
                         const std::function<bool()>& stop, std::atomic<long>* rowsDone) {
  std::string text;
  long written = 0;
  for (int row = 0; row < model.rowCount(); ++row) {
    // stop is asked before each row; a true answer throws away the text written so far and sets
    // count to -1.
    if (stop && stop()) {
      if (count != nullptr) *count = -1;
      return {};
    }
    // The row number stored is the count of rows finished so far, read by the progress dialog on
    // another thread.
    if (rowsDone != nullptr) rowsDone->store(row, std::memory_order_relaxed);
    const std::string& path = model.PathAt(row);
    if (csv) {
      // CSV records end in CRLF; the size field is never quoted, since it holds only digits or
      // nothing.
      text += CsvField(path, delimiter) + delimiter + CsvField(FolderPart(path), delimiter) + delimiter +
              SizeText(path) + delimiter + CsvField(ResultText(model.ResultAt(row)), delimiter) + "\r\n";
    } else {
      // A path with a line break would split into two entries, so it is skipped and not counted in
      // written.
      if (path.find_first_of("\r\n") != std::string::npos) continue;
      text += path + '\n';
    }
    ++written;
  }
  if (count != nullptr) *count = written;
  return text;
}

// Collects the first field of each record with a small state machine: inside quotes a doubled
// quote yields one quote and line breaks stay part of the field; outside them the delimiter moves
// to the next field and CR, LF or CRLF ends the record. Only characters of field 0 are kept.
// Example: "a,b",1 CRLF x gives "a,b" then "x".
std::vector<std::string> CsvFirstFields(const std::string& text, char delimiter) {
  std::vector<std::string> firsts;
  std::string field;
  size_t fieldNumber = 0;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        if (fieldNumber == 0) field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else if (fieldNumber == 0) {
        field += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == delimiter) {
      ++fieldNumber;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // An empty line adds no record, but a line holding only "" or only a delimiter adds an empty
      // first field.
      if (any || !field.empty() || fieldNumber > 0) firsts.push_back(field);
      field.clear();
      fieldNumber = 0;
      any = false;
    } else if (fieldNumber == 0) {
      field += c;
    }
  }
  // The last record is kept even when the text does not end with a line break.
  if (any || !field.empty() || fieldNumber > 0) firsts.push_back(field);
  return firsts;
}

long ReadListFile(const std::string& path, InputSet& set) {
  // A file whose size cannot be read counts as unreadable before any open is tried.
  if (FileSize(path) < 0) return -1;
  // The "e" mode flag is the glibc extension for close-on-exec.
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return -1;
  const std::string folder = FolderPart(path);
  long added = 0;
  // The extension is compared in lower case, so "LIST.CSV" is read as CSV too.
  if (EndsWith(ToLower(path), ".csv")) {
    std::string text;
    char buffer[65536];
    // The whole file is read into memory first, since a quoted field may run across lines.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    // CSV list files are always read with a comma, matching what the export writes.
    for (std::string& first : CsvFirstFields(text, ',')) added += AddListedPath(std::move(first), folder, set);
  } else {
    // Plain lists go through the console's own input-list reader, which reads the open file
    // directly.
    added = ReadInputList(file, folder, {}, set);
  }
  std::fclose(file);
  return added;
}

}  // namespace tarnwick::gui
