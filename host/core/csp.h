#pragma once
#include <QString>
#include <QStringList>

namespace orvo {

struct PolicyHosts {
    QString backendUrl; // http(s)://host[:port]
    QString liveWsBase; // ws(s)://host[:port]
    QStringList modelHubHosts;
    QString modelMirror;
    QString fontStyleHost;
    QString fontFileHost;
};

// The one content security policy of the front end, built from the deployment's hosts.
QString buildContentSecurityPolicy(const PolicyHosts &hosts);

// The hosts of this build's deployment config.
PolicyHosts deploymentPolicyHosts();

} // namespace orvo
