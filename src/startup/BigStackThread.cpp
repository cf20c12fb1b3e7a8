#include "startup/BigStackThread.h"

#include <pthread.h>

#include <cstring>

namespace brivane::host {
namespace {

void *trampoline(void *work)
{
    (*static_cast<const std::function<void()> *>(work))();
    return nullptr;
}

} // namespace

Result<void> runOnThreadWithStack(std::size_t stackBytes, const std::function<void()> &work)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return fail(QStringLiteral("cannot prepare thread attributes"));
    int rc = pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    if (rc == 0)
        rc = pthread_create(&thread, &attributes, trampoline, const_cast<std::function<void()> *>(&work));
    pthread_attr_destroy(&attributes);
    if (rc != 0)
        return fail(QString::fromLocal8Bit(std::strerror(rc)));
    pthread_join(thread, nullptr);
    return {};
}

} // namespace brivane::host
