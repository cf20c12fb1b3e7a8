/*
 * Sorts a stream error message into one of the classes by case-insensitive pattern matching,
 * trying the patterns in a fixed order so the first match wins and a message that matches none is
 * Other.
 */
#include "channel/StreamErrorClass.h"

#include <QRegularExpression>

namespace brivane::client {

StreamErrorClass classifyStreamError(const QString &message)
{
    // The patterns are function statics, so each is compiled once, on the first call.
    static const auto pattern = [](const char *text) {
        return QRegularExpression(QString::fromUtf8(text), QRegularExpression::CaseInsensitiveOption);
    };
    static const QRegularExpression signIn = pattern("token|令牌|认证|unauthorized|expired|过期");
    static const QRegularExpression linkDown =
        pattern("ssh.*(断开|未建立|不可用)|重新连接|session is down|ssh.*disconnected|ssh.*not connected");
    static const QRegularExpression gone = pattern("不存在|已关闭|does not exist|closed");
    // Order decides overlaps: "token expired, session closed" matches both the first and the last
    // pattern and counts as SignInExpired; an empty message matches nothing and is Other.
    if (signIn.match(message).hasMatch())
        return StreamErrorClass::SignInExpired;
    if (linkDown.match(message).hasMatch())
        return StreamErrorClass::LinkDown;
    if (gone.match(message).hasMatch())
        return StreamErrorClass::SessionGone;
    return StreamErrorClass::Other;
}

} // namespace brivane::client
