// zandrel sample-db DIR [--config FILE] [--insurers N] [--quotes N] [--password P] [--seed S] [--force]
#pragma once

#include "app/CommandLine.h"

int SampleDbCommand(const TArguments& args);
