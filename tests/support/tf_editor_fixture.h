// The fixture of tests that load the transfer-function editor.
#pragma once

#include <gtest/gtest.h>

#include "support/fake_shell.h"
#include "volume/grid.h"
#include "volume/tf_editor.h"
#include "volume/transfer_function.h"

namespace fixtures {

// Releases what a loaded editor holds, so the next test loads into nothing:
// the node lists (their release log is no test's output), the surface, and
// the loaded flag.
class TfEditorTest : public testing::Test {
  protected:
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        tf_free_node_lists();
        testing::internal::GetCapturedStdout();
        tf_release_surface();
        volume_loaded = 0;
        fake_shell::reset();
    }
};

}  // namespace fixtures
