// A fixture layer that lends a test the program's transfer-function tables.
#pragma once

#include <memory>

#include "support/volumes.h"

namespace fixtures {

// Takes the tables after the base fixture's set-up and puts them back before
// its tear-down, so whatever the base releases still sees the tables it saw
// when the test began.
template <class Base>
class WithTfTables : public Base {
  protected:
    std::unique_ptr<TfTables> tf;

    void SetUp() override
    {
        Base::SetUp();
        tf = std::make_unique<TfTables>();
    }
    void TearDown() override
    {
        tf.reset();
        Base::TearDown();
    }
};

}  // namespace fixtures
