#include "gui/FormRegistry.h"

#include <QMap>

namespace {
// Registrations run during static initialisation, in no fixed order; the map
// is created on first use.
QMap<QString, TFormFactory> &registry()
{
    static QMap<QString, TFormFactory> forms;
    return forms;
}
}  // namespace

bool RegisterForm(const QString &name, TFormFactory factory)
{
    registry().insert(name, std::move(factory));
    return true;
}

QStringList RegisteredForms()
{
    return registry().keys();
}

QWidget *CreateRegisteredForm(const QString &name)
{
    const auto it = registry().constFind(name);
    return it == registry().constEnd() ? nullptr : (*it)();
}
