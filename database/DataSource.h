// SPDX-License-Identifier: MIT
// A data source: what a data-aware control is connected to, naming the data set it shows.
#pragma once

#include "platform/DataSet.h"

namespace zandrel {

class TDataSource {
 public:
  explicit TDataSource(TDataSet* dataSet = nullptr) : dataSet_(dataSet) {}
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet) { dataSet_ = dataSet; }

 private:
  TDataSet* dataSet_;
};

}  // namespace zandrel
