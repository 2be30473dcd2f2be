#include "csp.h"

#include "deployment_config.h"

#include <QUrl>

namespace orvo {

namespace {

// Keeps only scheme://host[:port]; anything that is not a plain origin is left out, so a config
// value can never add a directive of its own.
QString originOf(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.contains(QLatin1String("://*."))) {
        // Wildcard subdomains: scheme://*.domain
        const QString rest = trimmed.section(QLatin1String("://*."), 1);
        const QString scheme = trimmed.section(QLatin1String("://"), 0, 0);
        const QUrl probe(scheme + QLatin1String("://") + rest);
        if (!probe.isValid() || probe.host().isEmpty())
            return {};
        return scheme + QLatin1String("://*.") + probe.host();
    }
    const QUrl url(trimmed);
    if (!url.isValid() || url.host().isEmpty() || url.scheme().isEmpty())
        return {};
    QString origin = url.scheme() + QLatin1String("://") + url.host();
    if (url.port() != -1)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin;
}

QString join(const QStringList &parts)
{
    QStringList kept;
    for (const auto &p : parts) {
        if (!p.isEmpty() && !kept.contains(p))
            kept << p;
    }
    return kept.join(QLatin1Char(' '));
}

} // namespace

QString buildContentSecurityPolicy(const PolicyHosts &hosts)
{
    const QString backend = originOf(hosts.backendUrl);
    QStringList connect {QStringLiteral("'self'"), backend, originOf(hosts.liveWsBase)};
    for (const auto &h : hosts.modelHubHosts)
        connect << originOf(h);
    connect << originOf(hosts.modelMirror);

    const QStringList directives {
        QStringLiteral("default-src 'self'"),
        QStringLiteral("script-src 'self' 'wasm-unsafe-eval'"),
        QStringLiteral("connect-src ") + join(connect),
        QStringLiteral("style-src ")
            + join({QStringLiteral("'self'"), QStringLiteral("'unsafe-inline'"), originOf(hosts.fontStyleHost)}),
        QStringLiteral("font-src ") + join({QStringLiteral("'self'"), originOf(hosts.fontFileHost)}),
        QStringLiteral("img-src ") + join({QStringLiteral("'self'"), QStringLiteral("data:"), backend}),
        QStringLiteral("media-src ")
            + join({QStringLiteral("'self'"), QStringLiteral("data:"), QStringLiteral("blob:"), backend}),
    };
    return directives.join(QLatin1String("; "));
}

PolicyHosts deploymentPolicyHosts()
{
    PolicyHosts h;
    h.backendUrl = QString::fromUtf8(deployment::kBackendUrl);
    h.liveWsBase = QString::fromUtf8(deployment::kLiveWsBase);
    h.modelHubHosts = QString::fromUtf8(deployment::kModelHubHosts).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    h.modelMirror = QString::fromUtf8(deployment::kModelMirror);
    h.fontStyleHost = QString::fromUtf8(deployment::kFontStyleHost);
    h.fontFileHost = QString::fromUtf8(deployment::kFontFileHost);
    return h;
}

} // namespace orvo
