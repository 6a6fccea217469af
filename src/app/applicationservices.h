#pragma once

#include "app/norvoapplication.h"
#include "engine/engineappservices.h"

// The application object's parts the engine uses (operating system, installation ID, games).
class ApplicationServices : public EngineAppServices {
public:
    explicit ApplicationServices(NorvoApplication& app) : m_app(app) {}
    QString OS() const override { return m_app.OS(); }
    QString UUID() const override { return m_app.UUID(); }
    void UpdateProperties(const QString& text) override { m_app.UpdateProperties(text); }
    int gameCount() const override { return int(m_app.Games.count()); }

private:
    NorvoApplication& m_app;
};
