#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace kestrine::platform {

// What the runner hands the library: its platform plug-ins, by name, in the order they were registered.
class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;

    void registerPlugin(const QString& name, std::shared_ptr<void> plugin)
    {
        _plugins.emplace_back(name, std::move(plugin));
    }

    template <class T> std::shared_ptr<T> plugin(const QString& name) const
    {
        for (const auto& [pluginName, plugin] : _plugins) {
            if (pluginName == name) {
                return std::static_pointer_cast<T>(plugin);
            }
        }
        return nullptr;
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto& entry : _plugins) {
            out << entry.first;
        }
        return out;
    }

private:
    std::vector<std::pair<QString, std::shared_ptr<void>>> _plugins;
};

} // namespace kestrine::platform
