#pragma once

#include "base/Observers.h"
