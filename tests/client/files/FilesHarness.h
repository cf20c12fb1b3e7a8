#pragma once

// The file views' surroundings: the host inventory's harness (connection store, look, fake service) with
// an in-memory host behind the file calls, the file browser store, a context store, and prompts that
// answer from a script and remember what they were asked.
#include "FakeHost.h"
#include "browser/FileBrowserStore.h"
#include "client/connections/InventoryHarness.h"
#include "context/ChatContextStore.h"
#include "service/FileService.h"
#include "views/FileViewContext.h"

#include <QStringList>

namespace brivane::test {

struct FilesHarness
{
    InventoryHarness inventory;
    FakeHost host {inventory.service};
    client::FileService service {*inventory.client.api};
    client::FileBrowserStore store {service, inventory.client.storage, &inventory.client.api->signOutReset()};
    client::ChatContextStore context;
    QStringList asked; // confirmations, in order
    QStringList alerts; // alerts, in order
    bool answer = true; // what every confirmation answers
    client::FilePrompts::Unsaved unsavedAnswer = client::FilePrompts::Unsaved::Cancel;

    FilesHarness()
    {
        inventory.client.session->setAccessToken(QStringLiteral("token"));
        host.directories.insert("/home/ops/app");
        host.directories.insert("/home/ops/.config");
        host.files.insert("/home/ops/.bashrc", {"alias ll='ls -l'\n"});
        host.files.insert("/home/ops/notes.md", {"# Notes\n\nDeploy on *Fridays* never.\n"});
        host.files.insert(
            "/home/ops/app/main.py",
            {"import os\n\n\ndef main():\n    # greet\n    print(\"hello\", os.getcwd())\n\n\nmain()\n"});
        host.files.insert("/home/ops/app/config.yaml", {"port: 8080\nworkers: 4\n"});
        inventory.load(
            {{"web", "web-prod-01", "10.0.0.5", "deploy", client::ConnectionStatus::CONNECTED},
             {"db", "db-replica", "10.0.0.6", "postgres", client::ConnectionStatus::DISCONNECTED}});
    }

    client::FileViewContext context_()
    {
        client::FilePrompts prompts;
        prompts.confirm = [this](QWidget *, const QString &text) {
            asked.append(text);
            return answer;
        };
        prompts.alert = [this](QWidget *, const QString &text) { alerts.append(text); };
        prompts.unsaved = [this](QWidget *, const QString &text) {
            asked.append(text);
            return unsavedAnswer;
        };
        return {store,    *inventory.store, *inventory.client.language, inventory.themes, inventory.settings,
                &context, prompts};
    }

    int requests(const QString &operation) const
    {
        return inventory.requests(client::FileService::BASE + operation);
    }
};

} // namespace brivane::test
