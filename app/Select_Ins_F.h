// SPDX-License-Identifier: MIT
// The insurer selection window: the instructions, the insurer grid with multi-row selection,
// "Go Get the data !!" (runs the extraction) and Cancel.
#pragma once

#include <QDialog>

class QTableView;
class QPushButton;

namespace zandrel {

class TData_Module;

class TSelect_Ins : public QDialog {
  Q_OBJECT

 public:
  // Reads the insurers of the open Ins_Table.
  TSelect_Ins(TData_Module& data, QWidget* parent = nullptr);

  QTableView* Ins_DBGrid() const { return grid_; }
  QPushButton* BitBtn1() const { return goButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 public slots:
  void GoGetTheData();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  TData_Module& data_;
  QTableView* grid_;
  QPushButton* goButton_;
  QPushButton* cancelButton_;
  bool running_ = false;
  bool stopRequested_ = false;
};

}  // namespace zandrel
