// SPDX-License-Identifier: MIT
#include "app/Select_Ins_F.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "app/Data_Module_F.h"
#include "app/Extract_Data_F.h"
#include "app/FormFonts.h"
#include "app/Progress_F.h"

namespace zandrel {

namespace {

// Lets the user pick insurers from a grid and runs the extraction for them. The constructor copies
// the names from Ins_Table into the grid's model, and GoGetTheData turns the selected rows back
// into insurer codes and runs with a progress window. Two flags tie the run to this window:
// running_ makes closing a request instead of an end, and stopRequested_ carries that request to
// the run.
const char* const kInstructions[] = {
    "To load multiple Insurer names, press and ",
    "hold down the Ctrl key while you select on ",
    "the  names with the left mouse button.",
    "",
    " Once all the names are selected press the",
    "\"Go Get the Data\" button !!",
};

// The insurer grid as the keyboard reaches it: Tab and Shift+Tab leave it for the buttons
// without touching the selection, and Space adds or removes the current row.
class TInsurerGrid : public QTableView {
 public:
  using QTableView::QTableView;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Returns without calling the base class, which would otherwise handle the same key again.
    // With an empty list there is no current row, and the key goes to the base class like any
    // other.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
      selectionModel()->select(currentIndex(), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
      return;
    }
    QTableView::keyPressEvent(event);
  }
};

}  // namespace

TSelect_Ins::TSelect_Ins(TData_Module& data, QWidget* parent) : QDialog(parent), data_(data) {
  setObjectName("Select_Ins");
  setWindowTitle("Select Insurer");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(407, 474);
  setFont(FormFont());

  QStringList lines;
  for (const char* line : kInstructions) lines << line;
  auto* memo = NewInstructionMemo(this, lines);
  memo->setFixedHeight(110);

  auto* model = new QStandardItemModel(0, 1, this);
  model->setHorizontalHeaderLabels({"Insurer"});
  TTable& insurers = data_.Ins_Table;
  // Grid row n stands for the n-th record of the table, which SelectedInsurerCodes relies on when
  // it gets row numbers. Sorting or filtering the model alone would select the wrong insurers. The
  // walk moves the table's cursor, so it is put back on the first record afterwards.
  for (insurers.First(); !insurers.Eof(); insurers.Next()) {
    auto* item = new QStandardItem(QString::fromStdString(insurers.FieldByName("Ins_Co_Name").AsString()));
    item->setEditable(false);
    model->appendRow(item);
  }
  insurers.First();

  grid_ = new TInsurerGrid(this);
  grid_->setObjectName("Ins_DBGrid");
  grid_->setModel(model);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid_->setShowGrid(true);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->verticalHeader()->setVisible(true);  // the row indicator
  grid_->verticalHeader()->setDefaultSectionSize(20);
  grid_->setTabKeyNavigation(false);
  if (model->rowCount() > 0)
    grid_->selectionModel()->setCurrentIndex(model->index(0, 0), QItemSelectionModel::NoUpdate);

  goButton_ = new QPushButton("Go Get the data !!", this);
  goButton_->setObjectName("BitBtn1");
  cancelButton_ = new QPushButton("Cancel", this);
  goButton_->setDefault(true);
  connect(goButton_, &QPushButton::clicked, this, &TSelect_Ins::GoGetTheData);
  connect(cancelButton_, &QPushButton::clicked, this, &TSelect_Ins::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo);
  layout->addWidget(grid_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(goButton_);
  buttons->addWidget(cancelButton_);
  buttons->addStretch();
  layout->addLayout(buttons);
  setTabOrder(grid_, goButton_);
  setTabOrder(goButton_, cancelButton_);
  grid_->setFocus();
}

// The codes are read before the run starts. Resetting stopRequested_ keeps a request from an
// earlier run from ending this one, and the buttons are disabled because the run processes events
// and could otherwise be started twice.
void TSelect_Ins::GoGetTheData() {
  std::vector<int> rows;
  for (const QModelIndex& index : grid_->selectionModel()->selectedRows()) rows.push_back(index.row());
  const std::vector<std::string> codes = SelectedInsurerCodes(data_.Ins_Table, rows);

  running_ = true;
  stopRequested_ = false;
  goButton_->setEnabled(false);
  cancelButton_->setEnabled(false);
  TExtractResult result = erNotLoaded;
  {
    TProgressWindow progress(this, [this] { return stopRequested_; });
    // A destructor does the clean-up so that it also happens when the run throws; with running_
    // left true the window could never be closed. Declared after progress, it runs first, so the
    // buttons are enabled again before the progress window goes.
    struct TRunEnd {
      TSelect_Ins* form;
      ~TRunEnd() {
        form->running_ = false;
        form->goButton_->setEnabled(true);
        form->cancelButton_->setEnabled(true);
      }
    } runEnd{this};
    // The qualifier is needed: inside the class the plain name finds the member function.
    result = zandrel::GoGetTheData(data_, codes, progress);
  }
  // Without a selection only the request to pick one was shown: the user picks and tries again.
  // After Stop the user may pick again too, unless the stop came from closing this window.
  if (result == erNothingSelected || (result == erStopped && !stopRequested_)) {
    grid_->setFocus();
    return;
  }
  // Other results close the dialog, and so does a stop that came from closing this window, as the
  // user wanted it gone.
  accept();
}

void TSelect_Ins::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The run is in this window's handler; it stops at the next quote and keeps the old table.
    stopRequested_ = true;
    event->ignore();
    return;
  }
  // For a visible dialog the base class calls reject(), which finds running_ false and closes
  // normally.
  QDialog::closeEvent(event);
}

// Cancel and Esc come here. During a run the dialog must stay, because its own handler is still on
// the stack.
void TSelect_Ins::reject() {
  if (running_) {
    stopRequested_ = true;
    return;
  }
  QDialog::reject();
}

}  // namespace zandrel
