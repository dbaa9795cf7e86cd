// Headers that every test of QObjects and views includes, parsed once per
// build.
#pragma once

#include "Appstate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
