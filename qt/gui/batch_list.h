// The batch window's list: the input set of a batch as a table model (one
// row per file, sorted by path), the results of the last conversion, and
// the list files it reads and writes (one path a line, or CSV).
#pragma once

#include <QAbstractTableModel>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/input_set.h"
#include "engine/run/pipeline.h"

namespace tarnwick::gui {

// What became of a row in the last conversion: nothing yet, saved, its
// output existed and was kept, or failed (then with the reason).
struct RowResult {
  enum class State : uint8_t { None, Converted, Skipped, Failed };
  State state = State::None;
  FailReason reason = FailReason::None;
};

// The result column's text: "", "OK", "Skipped" or the console's reason.
std::string ResultText(const RowResult& result);

class BatchListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName, kFolder, kSize, kResult, kColumns };

  explicit BatchListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Takes the entries of more that are not listed yet; returns how many.
  long Add(InputSet&& more);
  // Removes the rows (any order, repeats allowed).
  void Remove(std::vector<int> rows);

  const InputSet& inputs() const { return set_; }
  const std::string& PathAt(int row) const { return rows_[static_cast<size_t>(row)]->first; }
  const RowResult& ResultAt(int row) const { return results_[static_cast<size_t>(row)]; }
  // One result per row, in row order (the conversion order).
  void SetResults(std::vector<RowResult> results);

 private:
  // Rebuilds the row index after the set changed, keeping each remaining
  // row's result.
  void Reindex();

  InputSet set_;
  std::vector<InputSet::iterator> rows_;
  std::vector<RowResult> results_;
};

// The list file of "Export Files...": one path a line, or with csv the
// path, its folder, its size and its result, separated by delimiter and
// quoted where needed. Paths that hold a line break cannot stand in a
// one-path-a-line file and are left out of it. count receives the number
// of entries written. A long list is written on a worker thread: stop,
// when given, is asked before each row, and a true answer ends the text
// early (it is then empty and count -1); rowsDone, when given, counts the
// rows done.
std::string ListFileText(const BatchListModel& model, bool csv, char delimiter, long* count,
                         const std::function<bool()>& stop = {}, std::atomic<long>* rowsDone = nullptr);

// A CSV field: quoted (with inner quotes doubled) when it holds the
// delimiter, a quote, a line break or blanks at either end.
std::string CsvField(const std::string& field, char delimiter);

// The first field of every record of a CSV text (records may hold quoted
// line breaks).
std::vector<std::string> CsvFirstFields(const std::string& text, char delimiter);

// Reads a list file into set: CSV when the name ends with ".csv" (the
// first field of each record), else one path a line. Both follow the
// rules of a console input list: blank lines and lines beginning with "#"
// are skipped, relative paths are taken from the list's folder and only
// accepted input extensions join. Returns the number of paths read, or -1
// when the file cannot be read.
long ReadListFile(const std::string& path, InputSet& set);

}  // namespace tarnwick::gui
