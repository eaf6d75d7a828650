#pragma once
// An open document in pixel units with margins 10 (left), 20 (top), 30
// (right), 40 (bottom) for the drawing-operation tests; items are read back
// from the current page.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/recording_engine.hpp"

namespace qp::test {

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e.SetMeasurementUnit(TtwUnitType::muPixels);
    e.Page().SetLeftMargin(10);
    e.Page().SetTopMargin(20);
    e.Page().SetRightMargin(30);
    e.Page().SetBottomMargin(40);
    e.BeginDoc();
  }
  void TearDown() override {
    if (e.Active()) e.EndDoc();
  }

  template <class T>
  std::vector<T*> Items() {
    std::vector<T*> out;
    for (auto& item : e.CurrentItems()) {
      if (auto* t = dynamic_cast<T*>(item.get())) out.push_back(t);
    }
    return out;
  }

  RecordingEngine e;
};

}  // namespace qp::test
