#pragma once

#include <QString>

#include <initializer_list>

namespace kestrine {

struct Stores;

// What a store of learner data is: a folder or a file (below the storage root or the support
// folder), an `app_metadata` key, a preferences key, or a secure-store key.
enum class StoreKind { folder, file, metadata, setting, secure };

// Whose data a store keeps, as the scope column of the stores table (docs/design/stores.md) says it:
// - device: one for whoever uses this machine ("device");
// - account: one account's, its owner part (`<owner>`, `<account>` or `<user id>`) first in its
//   name, so it cannot be named without its owner ("one account");
// - accountByRow: one account's, named by a row whose owner column says whose ("one account,
//   through ...");
// - localLearner: the local learner's alone ("one account: the local learner");
// - shared: shared on this device, as the notes library is ("shared on this device").
enum class StoreScope { device, account, accountByRow, localLearner, shared };

// Where a top folder or file lies: the storage root, or the application support folder.
enum class StoreRoot { storage, support };

// A key of one kind of store, formed from its declaration only (stores.h): the metadata, preferences
// and secure-store APIs take these and no text, so a key under a computed name does not compile.
template <StoreKind Kind> class StoreKey final {
public:
    const QString& text() const { return _text; }
    bool operator==(const StoreKey&) const = default;

private:
    template <StoreKind, StoreScope, class...> friend class Store;
    explicit StoreKey(QString text)
        : _text(std::move(text))
    {
    }
    QString _text;
};

using MetadataKey = StoreKey<StoreKind::metadata>;
using PreferenceKey = StoreKey<StoreKind::setting>;
using SecureKey = StoreKey<StoreKind::secure>;

namespace storedetail {

// Reached only by a declaration that breaks a rule: its name says which, in the compiler's error.
void aStoreNameIsPlainAsciiWithClosedPlaceholders();
void aStoreHasOneArgumentPerPlaceholder();
void anAccountStoreNamesItsOwnerFirstAndNoOtherStoreNamesAnOwner();
void aPathIsRelativeWithoutEmptyDotOrDotDotSegments();
void aStoreInAFolderWithPartsHasItsScope();
void onlyFoldersAndFilesLieInAFolder();

constexpr bool isOwnerPlaceholder(const char* at, int length)
{
    constexpr const char* owners[] = { "<owner>", "<account>", "<user id>" };
    for (const char* owner : owners) {
        int i = 0;
        while (i < length && owner[i] != '\0' && owner[i] == at[i]) {
            ++i;
        }
        if (i == length && owner[i] == '\0') {
            return true;
        }
    }
    return false;
}

inline QString part(qint64 value)
{
    return QString::number(value);
}

inline QString part(const QString& value)
{
    return value;
}

} // namespace storedetail

// What every declaration has: its kind, scope, the folder it lies in, and its name, where each
// `<...>` stands for a part given when the store is named (`reader.ratio.<owner>`). The checks run
// while compiling: a declaration that breaks one does not build.
class StoreName {
public:
    constexpr StoreKind kind() const { return _kind; }
    constexpr StoreScope scope() const { return _scope; }
    constexpr StoreRoot root() const { return _folder ? _folder->root() : _root; }
    constexpr bool isPath() const { return _kind == StoreKind::folder || _kind == StoreKind::file; }
    // The name as the stores table lists it: the folders it lies in first, each part as its
    // placeholder ("epub/<material id>/.importing").
    QString name() const;

protected:
    consteval StoreName(
        StoreKind kind, StoreScope scope, StoreRoot root, const StoreName* folder, const char* pattern, int arguments)
        : _kind(kind)
        , _scope(scope)
        , _root(root)
        , _folder(folder)
        , _pattern(pattern)
    {
        check(arguments);
    }

    // The pattern with `parts` in its placeholders, in order. For a folder or a file, empty when a
    // part is not one plain name (empty, ".", "..", or holding a separator or NUL), so a part can
    // never step out of the place it names.
    QString form(std::initializer_list<QString> parts) const;
    // The same with the names of the folders it lies in first: its path from its root. Empty for
    // one in a folder named by parts (its path is formed in that folder's).
    QString formFromRoot(std::initializer_list<QString> parts) const;
    // `folder`/`relative`; empty when either is.
    static QString join(const QString& folder, const QString& relative);

private:
    consteval void check(int arguments) const
    {
        int placeholders = 0;
        bool ownerFirst = false;
        bool ownerLater = false;
        int length = 0;
        for (const char* at = _pattern; *at != '\0'; ++at, ++length) {
            if (static_cast<unsigned char>(*at) > 0x7e || static_cast<unsigned char>(*at) < 0x20 || *at == '>') {
                storedetail::aStoreNameIsPlainAsciiWithClosedPlaceholders();
            }
            if (*at != '<') {
                continue;
            }
            const char* end = at + 1;
            while (*end != '\0' && *end != '>' && *end != '<') {
                ++end;
            }
            if (*end != '>' || end == at + 1) {
                storedetail::aStoreNameIsPlainAsciiWithClosedPlaceholders();
            }
            const bool owner = storedetail::isOwnerPlaceholder(at, int(end - at + 1));
            ownerFirst = ownerFirst || (owner && placeholders == 0);
            ownerLater = ownerLater || (owner && placeholders > 0);
            ++placeholders;
            length += int(end - at);
            at = end;
        }
        if (length == 0) {
            storedetail::aStoreNameIsPlainAsciiWithClosedPlaceholders();
        }
        if (placeholders != arguments) {
            storedetail::aStoreHasOneArgumentPerPlaceholder();
        }
        if (ownerLater || ownerFirst != (_scope == StoreScope::account)) {
            storedetail::anAccountStoreNamesItsOwnerFirstAndNoOtherStoreNamesAnOwner();
        }
        if (isPath()) {
            checkPath();
        }
        if (_folder && !isPath()) {
            storedetail::onlyFoldersAndFilesLieInAFolder();
        }
        // In a folder named by parts, the parts of the folder come first (its path is given), and
        // its scope is the folder's: an account's owner part is the first part of a whole name.
        if (_folder
            && (_folder->_kind != StoreKind::folder
                || (_folder->hasPlaceholder() && (_scope != _folder->_scope || _scope == StoreScope::account)))) {
            storedetail::aStoreInAFolderWithPartsHasItsScope();
        }
    }

    consteval void checkPath() const
    {
        // Segments between "/": none empty, "." or "..", and no "\".
        int segment = 0;
        int dots = 0;
        for (const char* at = _pattern;; ++at) {
            if (*at == '/' || *at == '\0') {
                if (segment == 0 || segment == dots) {
                    storedetail::aPathIsRelativeWithoutEmptyDotOrDotDotSegments();
                }
                if (*at == '\0') {
                    break;
                }
                segment = 0;
                dots = 0;
                continue;
            }
            if (*at == '\\') {
                storedetail::aPathIsRelativeWithoutEmptyDotOrDotDotSegments();
            }
            ++segment;
            dots += *at == '.' ? 1 : 0;
        }
    }

public:
    // Whether its name has a part (its folders' names left out).
    constexpr bool hasPlaceholder() const
    {
        for (const char* at = _pattern; *at != '\0'; ++at) {
            if (*at == '<') {
                return true;
            }
        }
        return false;
    }

private:
    StoreKind _kind;
    StoreScope _scope;
    StoreRoot _root;
    const StoreName* _folder;
    const char* _pattern;
};

// One declared store. Its arguments fill its placeholders in order: the owner first for a store of
// one account (its number, `Learner::ownerId`), then `Parts` (numbers or names). Declarations are
// made in `Stores` only (stores.h); everything that names a store goes through one.
template <StoreKind Kind, StoreScope Scope, class... Parts> class Store final : public StoreName {
    static constexpr bool kPath = Kind == StoreKind::folder || Kind == StoreKind::file;
    static constexpr bool kOwned = Scope == StoreScope::account;
    static constexpr int kArguments = int(sizeof...(Parts)) + (kOwned ? 1 : 0);

public:
    // A folder or file: its path inside `folder`, the path of the folder it is declared in (the
    // storage root or the support folder for one declared at the top). Empty when a part is not
    // one plain name, or `folder` is empty.
    QString in(const QString& folder, Parts... parts) const requires(kPath && !kOwned)
    {
        return join(folder, form({ storedetail::part(parts)... }));
    }
    QString in(const QString& folder, qint64 owner, Parts... parts) const requires(kPath&& kOwned)
    {
        return join(folder, form({ storedetail::part(owner), storedetail::part(parts)... }));
    }
    // Its path from its root (what `AppPaths` makes below the storage root).
    QString fromRoot(Parts... parts) const requires(kPath && !kOwned)
    {
        return formFromRoot({ storedetail::part(parts)... });
    }
    QString fromRoot(qint64 owner, Parts... parts) const requires(kPath&& kOwned)
    {
        return formFromRoot({ storedetail::part(owner), storedetail::part(parts)... });
    }

    // A key: the key with its parts.
    StoreKey<Kind> of(Parts... parts) const requires(!kPath && !kOwned && sizeof...(Parts) > 0)
    {
        return StoreKey<Kind>(form({ storedetail::part(parts)... }));
    }
    StoreKey<Kind> of(qint64 owner, Parts... parts) const requires(!kPath && kOwned)
    {
        return StoreKey<Kind>(form({ storedetail::part(owner), storedetail::part(parts)... }));
    }
    // A key without parts is its own key.
    operator StoreKey<Kind>() const requires(!kPath && kArguments == 0) { return StoreKey<Kind>(form({})); }

private:
    friend struct Stores;

    // At the top of the storage root, or a key.
    consteval explicit Store(const char* pattern)
        : StoreName(Kind, Scope, StoreRoot::storage, nullptr, pattern, kArguments)
    {
    }
    // At the top of `root`.
    consteval Store(StoreRoot root, const char* pattern) requires(kPath)
        : StoreName(Kind, Scope, root, nullptr, pattern, kArguments)
    {
    }
    // Inside a declared folder; `in` then takes that folder's path.
    consteval Store(const StoreName& folder, const char* pattern) requires(kPath)
        : StoreName(Kind, Scope, StoreRoot::storage, &folder, pattern, kArguments)
    {
    }
};

template <StoreScope Scope, class... Parts> using FolderStore = Store<StoreKind::folder, Scope, Parts...>;
template <StoreScope Scope, class... Parts> using FileStore = Store<StoreKind::file, Scope, Parts...>;
template <StoreScope Scope, class... Parts> using MetadataStore = Store<StoreKind::metadata, Scope, Parts...>;
template <StoreScope Scope, class... Parts> using SettingStore = Store<StoreKind::setting, Scope, Parts...>;
template <StoreScope Scope, class... Parts> using SecureStore = Store<StoreKind::secure, Scope, Parts...>;

} // namespace kestrine
