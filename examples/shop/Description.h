#pragma once

// The shop as a model of the experiment engine (Description.cpp).

#include "experiment/model/Model.h"

// The shop's description: its keys bound to ShopSettings, its figures, its run, how a
// replication is built, saved and resumed.
[[nodiscard]] ModelDescription ShopDescription();
