#pragma once

#include <QString>

// What the engine needs from the application object, kept narrow so that the engine does not
// depend on the application layer: the operating system's name for the HTTP user agent, the
// installation identifier for the client update check, and the games list it refreshes.
class EngineAppServices {
public:
    virtual ~EngineAppServices() = default;
    virtual QString OS() const = 0;
    virtual QString UUID() const = 0;
    // Rebuilds the games list from the service's property text.
    virtual void UpdateProperties(const QString& rstrProperties) = 0;
    virtual int gameCount() const = 0;
};
