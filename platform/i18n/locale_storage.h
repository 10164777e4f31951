// Where the translation layer keeps the chosen locale between runs. The application backs it
// with its preferences store; tests use MemoryLocaleStorage.
#pragma once

#include <QString>

#include <optional>

namespace korvanta::platform::i18n {

class LocaleStorage {
public:
    virtual ~LocaleStorage() = default;
    virtual std::optional<QString> loadLocale() = 0;
    virtual void saveLocale(const QString& code) = 0;
    virtual void clearLocale() = 0;
};

class MemoryLocaleStorage : public LocaleStorage {
public:
    explicit MemoryLocaleStorage(std::optional<QString> initial = std::nullopt) : code_(std::move(initial)) {}
    std::optional<QString> loadLocale() override { return code_; }
    void saveLocale(const QString& code) override { code_ = code; }
    void clearLocale() override { code_.reset(); }

private:
    std::optional<QString> code_;
};

// Keeps the locale in QSettings (the platform preferences store) under one key.
class SettingsLocaleStorage : public LocaleStorage {
public:
    static constexpr const char* kDefaultKey = "locale";
    explicit SettingsLocaleStorage(QString key = QString::fromLatin1(kDefaultKey)) : key_(std::move(key)) {}
    std::optional<QString> loadLocale() override;
    void saveLocale(const QString& code) override;
    void clearLocale() override;

private:
    QString key_;
};

} // namespace korvanta::platform::i18n
