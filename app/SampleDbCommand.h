// zandrel sample-db DIR [--insurers N] [--quotes N] [--password P] [--seed S]
#pragma once

#include "app/CommandLine.h"

int SampleDbCommand(const TArguments& args);
