/*
 * Runs each pc_tool request on the service's own thread pool. The result goes back to the
 * service's thread through a queued invocation, so done runs in the event loop and not on the
 * worker.
 */
#include "pc_tool_service.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>

#include <exception>

Q_LOGGING_CATEGORY(lcPcTool, "orvo.pctool")

namespace orvo {

PcToolService::PcToolService(PcToolHandler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_pool(new QThreadPool)
{
    // One thread per running request; requests beyond this wait for a free thread.
    m_pool->setMaxThreadCount(64);
    // Threads idle for 30 seconds end.
    m_pool->setExpiryTimeout(30000);
}

void PcToolService::run(PcToolRequest request, const std::function<void(bool, QString)> &done)
{
    QPointer<PcToolService> self(this);
    // Copied into the task, so the worker never reads the service's members.
    const PcToolHandler handler = m_handler;
    m_pool->start([self, handler, request = std::move(request), done]() mutable {
        bool ok = false;
        QString text;
        try {
            auto result = handler(request);
            // A value is the tool's text; an error is its rejection text.
            ok = result.has_value();
            text = ok ? *result : result.error();
        } catch (const std::exception &e) {
            text = QStringLiteral("internal error while running %1: %2").arg(request.name, QString::fromUtf8(e.what()));
        } catch (...) {
            text = QStringLiteral("internal error while running %1").arg(request.name);
        }
        if (!ok)
            qCInfo(lcPcTool) << "tool" << request.name << "failed";
        // With the service gone, the result is dropped and only the log line above remains.
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [done, ok, text]() { done(ok, text); }, Qt::QueuedConnection);
    });
}

} // namespace orvo
