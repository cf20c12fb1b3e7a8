// The assistant's context store and the tag builders of every workspace source.
#include "api/ApiClient.h"
#include "api/SignOutReset.h"
#include "support/client/ClientHarness.h"
#include "context/ChatContextStore.h"
#include "context/ContextTags.h"
#include "i18n/LanguageStore.h"

#include <gtest/gtest.h>

using namespace brivane::client;

namespace {

struct ContextFixture : ::testing::Test
{
    brivane::test::ClientHarness client {QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9")};
    // The store is given the harness API's sign-out reset, which is the only link the sign-out
    // test below uses to reach and empty it.
    ChatContextStore store {&client.api->signOutReset()};
    // The harness is declared first because members initialise in declaration order, and both the
    // store's constructor argument and this reference read from it; moving the harness below them
    // would hand them an object that does not exist yet.
    const LanguageStore &language = *client.language;
};

// One set of terminal facts reused by every binding, so the tests vary only the chat and terminal
// session ids.
const TerminalBindingFacts kWeb {QStringLiteral("c1"), QStringLiteral("web"), QStringLiteral("10.0.0.1"), 22,
                                 QStringLiteral("root")};

} // namespace

// A conversation holds at most one binding. Unbinding a chat that is not the active one leaves the
// active binding alone, and unbinding the active chat clears it to nullopt.
TEST_F(ContextFixture, BindingsReplacePerConversationAndUnbindingAnotherKeepsTheActiveOne)
{
    store.bindTerminal(QStringLiteral("chat-a"), QStringLiteral("t1"), kWeb);
    // Binding the same chat again replaces its entry instead of adding one. The count stays at 1,
    // and both the map entry and the active binding now name t2.
    store.bindTerminal(QStringLiteral("chat-a"), QStringLiteral("t2"), kWeb);
    ASSERT_EQ(store.state().bindings.size(), 1);
    EXPECT_EQ(store.state().bindings.value(QStringLiteral("chat-a")).terminalSessionId, QStringLiteral("t2"));
    EXPECT_EQ(store.state().activeBinding->terminalSessionId, QStringLiteral("t2"));

    // Binding chat-b makes it the active binding, which is what the unbind of chat-a below must
    // leave untouched.
    store.bindTerminal(QStringLiteral("chat-b"), QStringLiteral("t3"), kWeb);
    store.unbindTerminal(QStringLiteral("chat-a"));
    EXPECT_EQ(store.state().activeBinding->chatSessionId, QStringLiteral("chat-b")) << "not the active one's";
    store.unbindTerminal(QStringLiteral("chat-b"));
    EXPECT_EQ(store.state().activeBinding, std::nullopt);
}

// Tags with identical label, content and type still get distinct ids with the "tag_" prefix.
// Running the expired-session sign-out clears tags, bindings and the active binding together.
TEST_F(ContextFixture, EqualTagsAreTwoTagsAndEverySignOutEmptiesTheStore)
{
    const QString first = store.addInputTag(QStringLiteral("x"), QStringLiteral("y"), InputTagType::Custom);
    const QString second = store.addInputTag(QStringLiteral("x"), QStringLiteral("y"), InputTagType::Custom);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(QStringLiteral("tag_")));
    // Removing by the first id leaves exactly the second tag, so removal goes by id, not by equal
    // content.
    store.removeInputTag(first);
    ASSERT_EQ(store.state().inputTags.size(), 1);
    EXPECT_EQ(store.state().inputTags.first().id, second);

    store.bindTerminal(QStringLiteral("chat"), QStringLiteral("t1"), kWeb);
    // The store is cleared through the reset object it was handed in the fixture, not by a call on
    // the store itself.
    client.api->signOutReset().run(SignOutReset::Cause::EXPIRED);
    EXPECT_TRUE(store.state().inputTags.isEmpty());
    EXPECT_TRUE(store.state().bindings.isEmpty());
    EXPECT_EQ(store.state().activeBinding, std::nullopt);
}

TEST_F(ContextFixture, TagBuilders)
{
    // A 30-character selection gets a label of its first 20 characters plus "...", while the full
    // content keeps all 30. The 5-character input below is labelled unchanged.
    const auto terminal = contextTags::terminalSelection(QStringLiteral("012345678901234567890123456789"));
    EXPECT_EQ(terminal.label, QStringLiteral("01234567890123456789..."));
    EXPECT_EQ(terminal.fullContent.size(), 30);
    EXPECT_EQ(contextTags::terminalSelection(QStringLiteral("short")).label, QStringLiteral("short"));

    // Each listing entry is a name and a flag. True renders as "[DIR]" and false as "[FILE]", each
    // on its own line after the preview header, indented two spaces.
    const QList<ContextFolderEntry> listing {{QStringLiteral("logs"), true}, {QStringLiteral("app.conf"), false}};
    const auto folder = contextTags::remoteFolder(language, QStringLiteral("etc"), QStringLiteral("/etc"), listing);
    EXPECT_EQ(folder.label, QStringLiteral("Folder: etc"));
    EXPECT_EQ(folder.fullContent,
              QStringLiteral("Current working directory: /etc\nDirectory preview:\n  [DIR] logs\n  [FILE] app.conf"));
    EXPECT_EQ(folder.type, InputTagType::Custom);
    // With an empty path and an empty listing the working directory reads "/" and no preview
    // header follows.
    EXPECT_EQ(contextTags::currentFolder(language, QString(), {}).fullContent,
              QStringLiteral("Current working directory: /"));

    const auto file = contextTags::remoteFile(language, QStringLiteral("a.txt"), QStringLiteral("/srv/a.txt"),
                                              QStringLiteral("hello"));
    EXPECT_EQ(file.label, QStringLiteral("File: a.txt"));
    EXPECT_EQ(file.fullContent, QStringLiteral("File path: /srv/a.txt\n\nhello"));
    EXPECT_EQ(file.type, InputTagType::File);

    // A whitespace-only selection falls back to the whole text, giving the same label and content
    // as remoteFile for that file.
    const auto blank = contextTags::editorAction(language, QStringLiteral("a.txt"), QStringLiteral("/srv/a.txt"),
                                                 QStringLiteral("  \n"), QStringLiteral("whole"));
    EXPECT_EQ(blank.label, file.label);
    EXPECT_EQ(blank.fullContent, QStringLiteral("File path: /srv/a.txt\n\nwhole"));
    // A non-blank selection gives the "Selected text" label, the path on a "File:" line and the
    // selection in a fenced block, typed Custom.
    const auto picked = contextTags::editorAction(language, QStringLiteral("a.txt"), QStringLiteral("/srv/a.txt"),
                                                  QStringLiteral("line"), QStringLiteral("whole"));
    EXPECT_EQ(picked.label, QStringLiteral("Selected text"));
    EXPECT_EQ(picked.fullContent, QStringLiteral("File: /srv/a.txt\nSelected code/text:\n```\nline\n```"));
    EXPECT_EQ(picked.type, InputTagType::Custom);
    // selectedEditorText types its tag as TerminalSelection, unlike editorAction's Custom.
    EXPECT_EQ(contextTags::selectedEditorText(language, QStringLiteral("line")).type, InputTagType::TerminalSelection);
}
