// SPDX-License-Identifier: MIT
#include "platform/Services.h"

using namespace zandrel;

#include <gtest/gtest.h>

// With no message service installed, MessageDlg must answer by itself with Cancel where offered,
// otherwise No, and OK only when it stands alone, while nothing is printed; the service that was
// set before is put back at the end.
TEST(MessageService, UntilAProgramInstallsOneMessagesGoNowhereAndQuestionsGetTheCautiousAnswer) {
  auto previous = SetMessageService(nullptr);
  struct Case {
    TMsgDlgButtons buttons;
    int answer;
  };
  for (const Case& c : {Case{mbOK, mrOk}, Case{mbYes | mbNo, mrNo}, Case{mbOK | mbCancel, mrCancel},
                        Case{mbYes | mbNo | mbCancel, mrCancel}}) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(MessageDlg("Replace the file?", mtConfirmation, c.buttons), c.answer) << c.buttons;
    ShowMessage("Saved");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  SetMessageService(std::move(previous));
}
