/*
 * Tests the built-in message table and the lookup rules of MessageTable. kUsedKeys lists every key
 * the client looks up, and kPlaceholderNames every placeholder name a text may use. The built-in
 * tests require that both languages hold exactly the used keys with no blank text. They also
 * require that each key uses the same placeholders in both languages, all from the allowed names,
 * that each language is written in its own script, and that a sample of texts reads exactly as
 * quoted. The fixture table then pins down lookup: fallback from the asked language to Chinese and
 * then to the key, and placeholder filling applied one parameter at a time.
 */
#include "i18n/MessageTable.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace brivane::client;

// Readable failure messages for Qt strings.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Every message key the client's views, stores and service code look up, grouped by where they are used.
const QStringList kUsedKeys = {
    // Host keys
    "hostKeyTrustedNew", "hostKeyChangedRefused", "forgetHostKeyFailed",
    // Host inventory
    "importFromSshConfig", "deleteConnectionWarning", "exportConnectionsFailed", "importFileUnreadable", "dismiss",
    // Terminal widget
    "terminalScrollback", "terminalSearchPlaceholder", "terminalSearchPrevious", "terminalSearchNext",
    "terminalSearchClose", "terminalSearchCount", "terminalSearchNoMatches", "terminalPasteLinesQuestion",
    "terminalMoreTools",
    // Service calls
    "requestTimeout", "networkError", "cancelled", "loginExpired",
    // Shared words
    "processing", "password", "serviceMonitor", "commandAssistant", "addAndConnectHint", "fileLoading",
    "terminal", "settings", "general", "appearance", "terminalSettings", "security", "testing", "language",
    "cancel", "save", "servers", "files", "history", "loading", "disconnected", "fileContextLabel",
    "fileContextContent", "folderContextContent", "folderContentPreview", "selectedTextContent",
    "addToOpsContext", "selectedText", "openOpsCenter", "requestFailed", "serverNetworkError", "showDetails",
    "hideDetails",
    // Sign-in
    "loginCardTitle", "loginDialogLabel", "loginSubtitle", "login", "continueWithCorVaneWeb", "webLoginHint",
    "desktopAuthSecurityTitle", "desktopAuthSecurityBrowser", "desktopAuthSecurityVault",
    "lockedPreviewServerProduction", "lockedPreviewServerEuNode", "lockedPreviewServerAudit",
    "lockedPreviewSshSession", "authNetworkErrorWithUrl",
    // Workbench
    "addSshConnection", "toggleSidebar", "terminalTabMode", "splitHorizontal", "splitVertical",
    "openFilePrompt", "openedFiles", "extensionPanelDev", "closeLeft", "closeRight", "closeOthers",
    "closeAll", "aiAssistant", "logout", "accountCenter", "mobileStatOnline", "mobileStatHosts",
    "mobileStatOffline", "disconnectedHostsCount", "mobileWorkspace", "reopenSettings",
    // Settings dialog
    "about", "generalSettings", "appearanceSettings", "recentAuditLogs", "simplifiedChinese", "english",
    "font", "uiFontSize", "terminalFontSize", "editorFontSize", "productDesc", "version", "checkUpdate",
    "checkingUpdate", "updateNone", "updateInstalled", "updateUnsupported", "updateFailed", "officialWebsite",
    "saveAndClose", "credentialCloudSync", "credentialCloudSyncDesc", "remoteVaultStatus", "vaultPassword",
    "vaultPasswordPlaceholder", "vaultPasswordRequired", "uploadVault", "restoreVault", "vaultUploadSuccess",
    "vaultRestoreSuccess", "vaultRestoreFailed", "vaultNotFound", "enableVaultSync", "vaultSyncEnabled",
    "vaultSyncDisabled", "vaultUnlocked", "vaultLocked", "noAuditLogs", "termsOfService", "privacyPolicy",
    // Connection list and connecting
    "fetchConnectionsFailed", "createConnectionFailed", "updateConnectionFailed", "deleteConnectionFailed",
    "importJsonInvalid", "importConnectionsArrayMissing", "connectionNotFound",
    "credentialMissingEditConnection", "jumpCredentialMissingEditConnection", "credentialPromptPassword",
    "credentialPromptPrivateKey", "connectFailed", "disconnectFailed",
    // Connection editor
    "sshModalCreateTitle", "sshModalEditTitle", "sshModalCreateSubtitle", "sshModalEditSubtitle",
    "sshTabBasic", "sshTabAuth", "sshTabAdvanced", "connectionName", "connectionNamePlaceholder",
    "connectionNameRequired", "hostAddress", "hostAddressRequired", "hostAddressPlaceholder", "username",
    "usernameRequired", "port", "invalidPort", "required", "connectionReadyTitle", "connectionReadyDesc",
    "authMethod", "authPassword", "authPrivateKey", "passwordRequired", "passwordPlaceholder",
    "privateKeyContent", "privateKeyRequired", "privateKeyHelp", "connectionTimeoutSeconds",
    "keepAliveIntervalSeconds", "off", "connectViaJumpHost", "jumpHostDesc", "selectJumpHost",
    "selectExistingSshConnection", "jumpHostRequired", "jumpHostCannotSelf", "jumpHostEmptyHint",
    "jumpHostFlowHint", "startupCommand", "startupCommandPlaceholder", "startupCommandHelp",
    "enableCompression", "enableCompressionDesc", "strictHostKeyCheck", "strictHostKeyCheckDesc",
    "pressEscToClose", "submitting", "testConnection", "connectionTestSuccess", "connectionTestFailed",
    "connectionSaveSuccess", "connectionCreateSuccess", "saved", "passwordSaved", "privateKeySaved",
    "passwordNotSaved", "privateKeyNotSaved", "credentialOptionalUpdate", "credentialVaultEditingHint",
    "rememberCredentialLocal", "credentialSecurityNotice",
    // Terminal
    "connectAction", "noConnection", "noConnectionDesc", "disconnectedStatus", "reconnect", "reconnectingSsh",
    "reconnectFailed", "reopeningTerminal", "clearTerminal", "disconnectConnection", "paste", "connectingTo",
    "failedToConnectTitle", "failedToConnectDesc", "retryConnection",
    // Server list and file browser
    "jumpHostBadge", "importConnectionsDone", "connected", "connecting", "onlineStatus", "hostInventory",
    "hostInventoryKicker", "loadingConnectionList", "noSshConnections", "addServerPrompt", "allGroups",
    "defaultGroup", "connectionsSearchPlaceholder", "importConnections", "exportConnections",
    "refreshConnections", "editConnection", "deleteConnection", "editGroup", "groupLabel",
    "noMatchingConnections", "selectSSHConnection", "comingSoon", "uploadToRemoteDirectory",
    "uploadPreparingDirectories", "uploadPreparingFiles", "uploadComplete", "uploadCancelled",
    "uploadFailedAlert", "selectTargetServer", "pathJumpPlaceholder", "parentDirectory", "download",
    "downloadFile", "uploadProgress", "uploading", "fileTreeTab", "sftpTab", "extensionsTab",
    "connectionFailed", "folderContextNameLabel", "createFile", "createFolder", "rename", "confirmDelete",
    "delete", "enterName", "deleteConfirmMessage", "deleteDirectoryWarning", "confirmAction",
    "fileOperationPermissionSudo", "fileOperationFailedWithInfo", "fileOperationFailed",
    // File editor
    "noOpenFile", "openFileFromTreeHint", "fileSaveSudoFailed", "fileSavePermissionSudo",
    "fileDiscardChangesConfirm", "binaryPreviewUnsupported", "fileTooLargePreview", "loadMore", "modified",
    "autoBackupAt", "edit", "readonlyPreview", "sendSelectionToOps",
    // Service monitor
    "serviceMonitorRefresh", "serviceMonitorClose", "serviceMonitorNoHost", "serviceMonitorConnectFirst",
    "serviceMonitorCollectFailed", "serviceMonitorSelectHost", "serviceMonitorDisconnected",
    "serviceMonitorUnknownLinux", "serviceMonitorLoad", "serviceMonitorMemory", "serviceMonitorDisk",
    "serviceMonitorAvailable", "serviceMonitorFree", "serviceMonitorTopProcesses",
    "serviceMonitorNoProcesses", "serviceMonitorCore", "serviceMonitorTakenAt", "serviceMonitorNotProvided",
    "serviceMonitorCommand",
    // Assistant
    "removeAttachment", "imageAttachmentsTitle", "pastedImageDefaultPrompt", "startChat", "startChatDesc",
    "aiTagline", "aiOpsKicker", "askPlaceholderMac", "askPlaceholderCtrl", "askPlaceholderMode",
    "inspectServer", "analyzeLogs", "deployApp", "troubleshoot", "newChat", "newChatDisabledEmpty",
    "chatHistory", "noHistory", "userRole", "aiAssistantRole", "thinkingEllipsis", "addContext",
    "addCurrentFile", "addCurrentFolder", "addLocalProject", "stop", "send", "waitForCurrentTask",
    "enterToSend", "shortcutToSend", "contextUsage", "contextUsageTitle", "chooseSendShortcut",
    "folderContextLabel", "projectContextLabel", "localProjectAdded", "readLocalProjectFailed",
    "pathTooLongToPack", "packingLocalProject", "packingLocalProjectProgress", "createUploadDirStatus",
    "createDirectoryFailed", "uploadingSourceArchive", "uploadSourceArchiveFailed",
    "uploadDeployManifestFailed", "uploadEnvCheckFailed", "uploadExtractScriptFailed",
    "extractingSourceToRemoteDir", "selectSshHostBeforeDeploy", "connectingSshHost", "sshHostConnectFailed",
    "openingDeployTerminal", "openDeployTerminalFailed", "localProjectUploadDone", "deploymentPrepFailed",
    "referenceContextTitle", "localProjectUploadResultTitle", "deployContextSuggestedDir",
    "deployContextActualSourceDir", "deployContextFallbackDir", "deployContextArchive",
    "deployContextExtractCommand", "deployContextExtracted", "deployContextExtractUnconfirmed",
    "deployContextExtractStatus", "deployContextStagingDir", "deployContextUploadFileCount",
    "deployContextTechStack", "deployContextManifest", "deployContextEnvCheck", "deployContextPreferOpt",
    "deployContextConfirmSource", "deployContextMissingTools", "addSelectedText", "currentServerPrefix",
    "copyMessage", "copied", "thinking", "toolExecution", "result", "approvalRequired", "blockedByPolicy",
    "manualActionRequired", "commandWaitingApproval", "continueExecution", "executeInTerminal", "copyCommand",
    "manualDoneContinue", "sendEnter", "sendYes", "sendNo", "confirmedActionContinue", "actionConfirmed",
    "manualActionExecuted", "manualActionCompleted", "actionCanceled", "terminalInputSent", "stepProgress",
    "callingTool", "unknownTool", "unknownError", "noResponseBody", "providerAuthFailed", "providerNotFound",
    "providerRateLimited", "providerRejected", "providerTimeout", "providerBadRequest", "toolReadDocs",
    "toolWebSearch", "toolServerPreflight", "toolExecuteCommand", "toolDeploymentPlan",
    // Command assistant
    "commandAssistantSubtitle", "commandAssistantSudoHint", "commandAssistantCommandCount",
    "commandAssistantCopy", "commandCategoryFiles", "commandCategoryFileContent", "commandCategorySystemInfo",
    "commandCategoryUsers", "commandCategoryNetwork", "commandCategorySystemAdmin", "commandCategoryGit",
    "commandCategoryDocker", "commandCategoryMaven", "commandCategoryCommon",
    // Desktop sign-in hand-off
    "desktopAuthTimedOut", "desktopAuthExchangeFailed", "desktopAuthServerRefused",
    "desktopAuthLinkMissingTitle", "desktopAuthLinkMissingHint", "desktopAuthPasteLabel",
    "desktopAuthPasteButton", "desktopAuthPasteRejected",
    // Without a system keychain
    "credentialPromptPasswordNoKeychain", "credentialPromptPrivateKeyNoKeychain", "keychainUnavailableSignInNotice",
    // Importing hosts from an ssh_config file
    "sshConfigUnreadable", "sshConfigPatternsOnly", "sshConfigMatchUnsupported", "sshConfigProxyCommandUnsupported",
    "sshConfigProxyJumpMultiHop", "sshConfigProxyJumpInvalid", "sshConfigBadPort", "sshConfigIncludeTooDeep",
    "sshConfigIncludeUnreadable", "sshConfigLineUnreadable", "sshConfigIncludeLoop",
    // Connection editor: passphrases and host keys
    "closeDialog", "keyPassphrase", "keyPassphrasePlaceholder", "keyPassphraseHint", "keyPassphraseRequired",
    "hostKeyTitle", "hostKeyPinnedDesc", "hostKeyNotPinned", "forgetHostKey", "forgetHostKeyConfirm",
    "connectionTestSuccessHostKey",
    // The ssh_config import dialog and its outcomes
    "sshImportKeyMissing", "sshImportKeyUnreadable", "sshImportKeyNotPrivate", "sshImportPassphraseMissing",
    "sshImportCredentialNotSaved", "sshImportCreatedAsJump", "sshImportDuplicate", "sshImportJumpFailed",
    "sshImportCreateFailed", "sshImportCancelled", "sshImportTitle", "sshImportFileLabel", "sshImportBrowse",
    "sshImportChooseFile", "sshImportWillCreate", "sshImportSkippedHeading", "sshImportNoHosts",
    "sshImportNothingSkipped", "sshImportVia", "sshImportPasswordLater", "sshImportHostChoice",
    "sshImportRemember", "sshImportKeysNote", "sshImportStart", "sshImportPassphraseIntro",
    "sshImportPassphraseFor", "sshImportContinue", "sshImportProgress", "sshImportSummary",
    "sshImportStatusCreated", "sshImportStatusFailed", "sshImportStatusSkipped", "sshImportDone",
    "sshImportKeyUsedBy",
    // Remote files: names, listing retry, read-only notes, unsaved changes
    "fileDiscardChanges", "fileNameNotAllowed", "fileListingRetry", "fileHeldReadOnly", "fileNotUtf8ReadOnly",
    "fileTooLargeToEdit", "filePartialReadOnly", "fileEditor", "fileUnsavedChangesPrompt",
    "fileChangedOnHostConfirm",
    // Transfers and the local files panel
    "downloadProgress", "downloadingFile", "downloadCancelled", "transferFailedSummary", "transferFailure",
    "transferSpeed", "transferRetry", "transferRetryFile", "transferCancelFile", "transferClose",
    "transferCancelJob", "transferList", "overwriteLocalFile", "unusableDownloadName", "localFilesTitle",
    "openLocalFolder", "uploadToRemoteFolder", "noLocalFolder", "localFolderHint", "dropToPrepareUpload",
    "selectLocalFolderFirst", "remoteFolderDownloadUnsupported", "selectTargetServerAndDirectory",
    "localFolderNotWritable", "closeLocalFolder", "localFolderTabs", "localFileTree", "uploadTargetLabel",
    "timeSeconds", "timeMinutes",
    // Settings: the security section without cloud sync, the dialog's resize grip
    "vaultSyncUnavailable", "resizeDialog",
    // Cloud vault: service failures, a password that does not open the cloud copy, replacing it
    "vaultLoadFailed", "vaultSaveFailed", "vaultKeyPublishFailed", "vaultPasswordMismatch", "vaultDamaged",
    "replaceCloudVault", "replaceCloudVaultConfirm", "vaultReplaced",
    // Assistant: a stalled run stream, card actions refused or failed
    "agentStreamStalled", "actionCommandHasControlCharacters", "actionTerminalWriteFailed",
    "actionTerminalUnavailable",
    // Assistant messages: a copy the clipboard refused
    "copyFailed",
    // Assistant chat panel: the composer, the conversation, the bound terminal, context chips, history
    "assistantComposer", "assistantConversation", "assistantBoundTerminal", "assistantNoTerminal",
    "removeContextTag", "historyCurrent",
};

// The placeholder names message texts may use.
const QSet<QString> kPlaceholderNames = {
    "path", "name", "count", "info", "current", "total", "key", "loaded", "content", "command", "label",
    "success", "failed", "file", "time", "limit", "preview", "items", "summary", "error", "status", "stack",
    "max", "tool", "url", "line", "address", "fingerprint",
    "created", "skipped",
    "speed",
};

// Collects the names written in braces. \w matches letters, digits and underscore, so "{a.b}"
// yields no name, and repeats collapse in the set: "Copy {path} to {path}.bak" gives just {path}.
QSet<QString> placeholdersOf(const QString &text)
{
    // Static so the pattern is compiled once for all calls.
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\w+)\\}"));
    QSet<QString> names;
    for (const QRegularExpressionMatch &match : placeholder.globalMatch(text))
        names.insert(match.captured(1));
    return names;
}

// Sorting gives a stable string for comparing two sets. An empty set joins to an empty string, so
// comparing with QString() passes only when nothing is left, and a failure prints the leftover
// names.
QString describe(const QSet<QString> &names)
{
    QStringList sorted = names.values();
    sorted.sort();
    return sorted.join(QStringLiteral(", "));
}

// The two copies are taken on the first call and kept for the rest of the run. Any language other
// than zh-CN gets the English texts.
const MessageTable::Texts &builtInTexts(const QString &language)
{
    static const MessageTable::Texts zhCn = MessageTable::builtIn().texts(kLanguageZhCn);
    static const MessageTable::Texts enUs = MessageTable::builtIn().texts(kLanguageEnUs);
    return language == kLanguageZhCn ? zhCn : enUs;
}

} // namespace

// Compares the key sets of both languages with kUsedKeys in both directions and rejects blank
// texts. A key missing in a language or a text no code looks up fails here.
TEST(MessageTableBuiltIn, BothLanguagesHoldExactlyTheUsedKeys)
{
    const QSet<QString> used(kUsedKeys.cbegin(), kUsedKeys.cend());
    // Turning the list into a set drops repeats, so a size mismatch means some key is listed
    // twice.
    ASSERT_EQ(used.size(), kUsedKeys.size()) << "a key is listed twice";
    for (const QString &language : {kLanguageEnUs, kLanguageZhCn}) {
        const MessageTable::Texts &texts = builtInTexts(language);
        QSet<QString> keys;
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            keys.insert(it.key());
            // Trimmed first, so a text of only spaces or newlines counts as blank.
            EXPECT_FALSE(it.value().trimmed().isEmpty()) << qPrintable(language) << " " << qPrintable(it.key());
        }
        // used minus keys lists keys a language lacks; keys minus used, on the next line, lists
        // texts nothing looks up.
        EXPECT_EQ(describe(used - keys), QString()) << "missing in " << qPrintable(language);
        EXPECT_EQ(describe(keys - used), QString()) << "not used, in " << qPrintable(language);
    }
}

// Placeholders are compared key by key. If a text used a placeholder only in one language, its
// parameter would be filled in one language and left raw in the other.
TEST(MessageTableBuiltIn, EveryKeyUsesTheSamePlaceholdersInBothLanguages)
{
    const MessageTable::Texts &english = builtInTexts(kLanguageEnUs);
    const MessageTable::Texts &chinese = builtInTexts(kLanguageZhCn);
    // Only English keys are walked; keys present only in Chinese are caught by the exact-key test
    // above.
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        const QSet<QString> inEnglish = placeholdersOf(it.value());
        // A key missing in Chinese yields an empty text and so no placeholders, which fails the
        // comparison when the English text has any.
        const QSet<QString> inChinese = placeholdersOf(chinese.value(it.key()));
        EXPECT_EQ(describe(inEnglish), describe(inChinese)) << qPrintable(it.key());
        // Each English placeholder must be an allowed name; the line above makes the Chinese ones
        // equal, so they are covered too.
        EXPECT_EQ(describe(inEnglish - kPlaceholderNames), QString()) << qPrintable(it.key());
    }
}

// Uses the CJK Unified Ideographs block, U+4E00 to U+9FFF, as the test for Chinese script. English
// texts may hold none, except the name of Simplified Chinese; Chinese texts must hold at least
// one, except the name of English.
TEST(MessageTableBuiltIn, EachLanguageIsWrittenInItsOwnScript)
{
    // Only the two language names are written in their own language whatever the interface language.
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    // Structured bindings over asKeyValueRange give each key with its text directly.
    for (const auto &[key, text] : builtInTexts(kLanguageEnUs).asKeyValueRange()) {
        if (key != "simplifiedChinese") {
            EXPECT_FALSE(chinese.match(text).hasMatch()) << "untranslated en-US text: " << qPrintable(key);
        }
    }
    for (const auto &[key, text] : builtInTexts(kLanguageZhCn).asKeyValueRange()) {
        if (key != "english") {
            EXPECT_TRUE(chinese.match(text).hasMatch()) << "untranslated zh-CN text: " << qPrintable(key);
        }
    }
}

// Exact expectations for sample texts, with parameters. Traced: count 3 renders as "3 hosts
// waiting to connect"; in fileTooLargePreview "loaded" occurs twice and both are filled; the
// newline inside fileSavePermissionSudo is kept. The language names are the same text in both
// languages.
TEST(MessageTableBuiltIn, QuotedTextsAreUsedAsTheyStand)
{
    struct Case
    {
        QString language;
        QString key;
        MessageParams params;
        QString expected;
    };
    const QList<Case> cases = {
        {kLanguageEnUs, "loginExpired", {}, "Your session expired. Sign in again."},
        {kLanguageEnUs, "requestTimeout", {}, "Request timed out"},
        {kLanguageEnUs, "disconnectedHostsCount", {{"count", 3}}, "3 hosts waiting to connect"},
        {kLanguageEnUs, "pressEscToClose", {{"key", "Esc"}}, "Press Esc to close"},
        {kLanguageEnUs, "fileTooLargePreview", {{"loaded", "256.0 KB"}, {"total", "2.0 MB"}},
         "File is large (256.0 KB/2.0 MB); showing the first 256.0 KB only."},
        {kLanguageEnUs, "fileSavePermissionSudo", {}, "Save failed: Permission denied\nTry saving with sudo?"},
        {kLanguageEnUs, "simplifiedChinese", {}, "简体中文"},
        {kLanguageZhCn, "simplifiedChinese", {}, "简体中文"},
        {kLanguageZhCn, "english", {}, "English"},
        {kLanguageZhCn, "defaultGroup", {}, "默认分组"},
        {kLanguageZhCn, "allGroups", {}, "全部分组"},
    };
    // Each case looks up the built-in table directly, without a LanguageStore.
    for (const Case &c : cases)
        EXPECT_EQ(MessageTable::builtIn().lookup(c.language, c.key, c.params), c.expected) << qPrintable(c.key);
}

// The zh-CN side has "onlyChinese", and the en-US side alone has "twice", "mixed", "chain" and
// "dotted". "emptyInEnglish" is blank only in English, and "emptyInBoth" is blank in both.
class MessageTableLookup : public ::testing::Test
{
protected:
    MessageTable table{{
        {kLanguageZhCn,
         {{"both", "两种语言"}, {"onlyChinese", "只有中文"}, {"emptyInEnglish", "英文为空"}, {"emptyInBoth", ""}}},
        {kLanguageEnUs,
         {{"both", "Both languages"},
          {"emptyInEnglish", ""},
          {"emptyInBoth", ""},
          {"twice", "Copy {path} to {path}.bak"},
          {"mixed", "{name}: {count} files ({missing})"},
          {"chain", "{first}"},
          {"dotted", "{a.b} and {axb}"}}},
    }};
};

// Traced rows: en-US "onlyChinese" falls back to Chinese, and so does "emptyInEnglish", since an
// empty text counts as missing. "emptyInBoth" and "nowhere" return the key. zh-CN "twice" returns
// the key, because English is never a fallback for Chinese. "fr-FR" and an empty language code
// both read the Chinese texts.
TEST_F(MessageTableLookup, FallsBackToChineseThenToTheKey)
{
    struct Case
    {
        QString language;
        QString key;
        QString expected;
    };
    const QList<Case> cases = {
        {kLanguageEnUs, "both", "Both languages"},
        {kLanguageZhCn, "both", "两种语言"},
        {kLanguageEnUs, "onlyChinese", "只有中文"},
        {kLanguageEnUs, "emptyInEnglish", "英文为空"},
        {kLanguageEnUs, "emptyInBoth", "emptyInBoth"},
        {kLanguageEnUs, "nowhere", "nowhere"},
        {kLanguageZhCn, "twice", "twice"},
        {"fr-FR", "both", "两种语言"},
        {"", "onlyChinese", "只有中文"},
    };
    // The failure message names language and key, so a failing row can be told apart.
    for (const Case &c : cases)
        EXPECT_EQ(table.lookup(c.language, c.key), c.expected) << qPrintable(c.language + "/" + c.key);
}

// Traced rows: a repeated placeholder is filled at every place; one with no parameter stays as
// written. Numbers and booleans print as "2.5" and "true", and an unused parameter is ignored.
// Replacement text goes in literally, so "$1" and "\1" are not back-references. Parameters apply
// one after another in the given order, each to the result so far: "{count}" inside the name is
// filled by the later count, and chain gives "done" only when "first" comes before "second". The
// dotted key "{a.b}" is matched as plain text, leaving "{axb}" alone. A key with no text returns
// the key.
TEST_F(MessageTableLookup, FillsPlaceholders)
{
    struct Case
    {
        QString key;
        MessageParams params;
        QString expected;
    };
    const QList<Case> cases = {
        {"twice", {{"path", "/etc/hosts"}}, "Copy /etc/hosts to /etc/hosts.bak"},
        {"mixed", {{"name", "app"}, {"count", 3}}, "app: 3 files ({missing})"},
        {"mixed", {{"count", 2.5}, {"name", true}, {"unused", "x"}}, "true: 2.5 files ({missing})"},
        {"mixed", {}, "{name}: {count} files ({missing})"},
        {"mixed", {{"name", "$1 \\1 {count}"}, {"count", 0}}, "$1 \\1 0: 0 files ({missing})"},
        {"chain", {{"first", "{second}"}, {"second", "done"}}, "done"},
        {"chain", {{"second", "done"}, {"first", "{second}"}}, "{second}"},
        {"dotted", {{"a.b", "A"}}, "A and {axb}"},
        {"nowhere", {{"nowhere", "x"}}, "nowhere"},
    };
    // All rows look up en-US, where these keys exist; only "nowhere" falls through to returning
    // the key.
    for (const Case &c : cases)
        EXPECT_EQ(table.lookup(kLanguageEnUs, c.key, c.params), c.expected) << qPrintable(c.key);
}
