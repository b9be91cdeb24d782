#pragma once
// The system registry's few values, kept as files: one file per value
// under a root folder, the key path as folders ("HKEY_LOCAL_MACHINE\A\B"
// value "V" is "<root>/HKEY_LOCAL_MACHINE/A/B/V"). Values are written to a
// temporary file and renamed into place. A read-only store refuses to open
// keys for writing, to create them and to write, as a machine-wide store
// does for a user without rights.
//
// The root is the environment value TALVOR_REGISTRY_ROOT, else
// "$HOME/.local/share/talvor/registry".

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

class RegistryLayer {
public:
    virtual ~RegistryLayer() = default;
    // Opens an existing key with full access; false when missing or read-only.
    virtual bool OpenKey(const std::string& key) = 0;
    virtual bool CreateKey(const std::string& key) = 0;
    // A string value of at most 1024 bytes; false when missing or longer.
    virtual bool ReadString(const std::string& key, const std::string& name, std::string& value) = 0;
    virtual bool WriteString(const std::string& key, const std::string& name, const std::string& value) = 0;
};

// The layer in use: a FileRegistry at the configured root until another is installed.
RegistryLayer& Registry();
// Installs a layer (null restores the default); returns the old one.
std::unique_ptr<RegistryLayer> InstallRegistry(std::unique_ptr<RegistryLayer> layer);

class FileRegistry final : public RegistryLayer {
public:
    FileRegistry();                              // at the configured root
    explicit FileRegistry(std::string root);

    bool readOnly { false };
    int32_t writes { 0 };                        // values written, for tests

    bool OpenKey(const std::string& key) override;
    bool CreateKey(const std::string& key) override;
    bool ReadString(const std::string& key, const std::string& name, std::string& value) override;
    bool WriteString(const std::string& key, const std::string& name, const std::string& value) override;

private:
    std::string Folder(const std::string& key) const;

    std::string m_root;
};

} // namespace plat
