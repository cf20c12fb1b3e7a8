/*
 * Builds the fixed follow-up messages. Each is a marker line, one sentence, a blank line and the
 * command in a bash block, while terminal input gets the marker and a sentence naming the key.
 * isWritableCommand checks commands before they are typed into a terminal.
 */
#include "actions/FollowUpTexts.h"

#include "conversation/MessageText.h"

namespace brivane::client {

namespace followUpText {

namespace {

QString withCommand(const QString &marker, const QString &line, const QString &command)
{
    return marker + QLatin1Char('\n') + line + QStringLiteral("\n\n") + bashBlock(command);
}

} // namespace

QString confirm(const QString &command)
{
    return withCommand(ActionMarker::CONFIRM,
                       QStringLiteral("我已选择继续执行这条命令。只允许执行下面这一条命令，不要扩大范围："),
                       command);
}

QString sentToTerminal(const QString &command)
{
    return withCommand(
        ActionMarker::MANUAL_DONE,
        QStringLiteral(
            "我已点击操作卡片将以下命令发送到当前 SSH 终端执行，请读取终端输出，继续做只读验证和后续诊断："),
        command);
}

QString doneByHand(const QString &command)
{
    return withCommand(ActionMarker::MANUAL_DONE,
                       QStringLiteral("我已在 SSH 终端手动完成以下操作，请继续做只读验证和后续诊断："),
                       command);
}

QString terminalInputSent(const QString &key)
{
    return ActionMarker::STDIN_SENT + QStringLiteral("\n已向当前 SSH 终端发送 ") + key +
        QStringLiteral("，请继续读取输出并判断下一步。");
}

} // namespace followUpText

bool isWritableCommand(const QString &command)
{
    for (const QChar c : command) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\n')
            continue;
        // Rejects C0 controls other than tab and line feed, plus DEL and the C1 range 0x80–0x9f. A
        // command ending in a carriage return fails there, and an empty command passes.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f))
            return false;
    }
    return true;
}

} // namespace brivane::client
