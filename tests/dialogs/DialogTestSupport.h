// SPDX-License-Identifier: MIT
// What the dialog tests share: a dialog shown on a filter with fresh settings, a watcher that
// answers modal windows (colour dialog, message boxes) while a test runs, and typing helpers.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "dialogs/MainExportDialog.h"

using namespace zandrel;

// Polls for a modal window of type T while it lives and hands each one to the action once.
template <typename T>
class TModalWatcher {
 public:
  explicit TModalWatcher(std::function<void(T&)> action) : action_(std::move(action)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget()); window && window != last_) {
        last_ = window;
        ++seen_;
        action_(*window);
      }
    });
    timer_.start();
  }
  int Seen() const { return seen_; }

 private:
  std::function<void(T&)> action_;
  QTimer timer_;
  T* last_ = nullptr;
  int seen_ = 0;
};

// Shows the dialog for the filter, as the hook does but without a modal loop, and waits until
// it can take keys.
inline void ShowFor(TzrMainDlg& dialog, TzrExportFilter& filter) {
  dialog.Filter = &filter;
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// Types into an edit after clearing it, as a user does.
inline void Retype(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

inline void Choose(QComboBox* list, const QString& text) {
  const int index = list->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  list->setCurrentIndex(index);
}

inline QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}
