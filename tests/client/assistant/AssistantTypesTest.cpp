/*
 * Checks that mergeSteps updates a step in place when an incoming step has the same step type and
 * index. Fields the update leaves unset keep their earlier values. A step of another type at the
 * same index is appended as a separate step.
 */
#include "model/AssistantTypes.h"

#include <gtest/gtest.h>

using namespace brivane::client;

TEST(AssistantTypesTest, MergeKeepsOldValuesForAbsentFieldsAndAppendsNewSteps)
{
    RunStep first{.stepType = "tool_call", .stepIndex = 1};
    first.toolCallId = "call-1";
    first.toolName = "executeCommand";
    first.content = "df -h";
    first.status = "in_progress";
    // The update sets only status and toolResult, so toolName and content must survive from the
    // first step.
    RunStep update{.stepType = "tool_call", .stepIndex = 1};
    update.status = "success";
    update.toolResult = "/dev/vda 90%";
    RunStep thinking{.stepType = "thinking", .stepIndex = 1};
    thinking.content = "Step 1/8";

    QList<RunStep> steps{first};
    mergeSteps(steps, {update, thinking});

    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].toolName, "executeCommand");
    EXPECT_EQ(steps[0].content, "df -h");
    EXPECT_EQ(steps[0].status, "success");
    EXPECT_EQ(steps[0].toolResult, "/dev/vda 90%");
    EXPECT_EQ(steps[1].stepType, "thinking"); // same index, other type: a different step
}
