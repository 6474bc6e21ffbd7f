#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Every form of the program registers itself here, so that the language-file
// test can build each form and check that the language files carry a key for
// every tag the form uses. To add a form, put one line into its .cpp file,
// outside any namespace:
//
//     LOCKDESK_REGISTER_FORM(TRoomType_Form)
//
// or, when the constructor needs arguments:
//
//     LOCKDESK_REGISTER_FORM_WITH(TRoomList_Form, [] { return new TRoomList_Form(nullptr, false); })
//
// The factory must build the form without a database connection or devices
// (the test only reads the form's tags and texts); it must not show or exec it.
// The language-file test links lockdesk_ui as a whole archive, so a
// registration line is never dropped by the linker even when nothing else in
// the test refers to that form.

using TFormFactory = std::function<QWidget *()>;

// Returns true, so that the result can initialise a static.
bool RegisterForm(const QString &name, TFormFactory factory);
// Names of the registered forms, sorted.
QStringList RegisteredForms();
// A new form built by its factory (the caller owns it); null for an unknown name.
QWidget *CreateRegisteredForm(const QString &name);

#define LOCKDESK_REGISTER_FORM_WITH(FormClass, factory)                                                                \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool lockdeskFormRegistered_##FormClass =                                                   \
        RegisterForm(QStringLiteral(#FormClass), factory);                                                             \
    }
#define LOCKDESK_REGISTER_FORM(FormClass)                                                                              \
    LOCKDESK_REGISTER_FORM_WITH(FormClass, []() -> QWidget * { return new FormClass; })
