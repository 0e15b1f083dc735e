/*
 * Turns builder functions into typed elements that a container creates, builds and reads. A
 * provider or family member supplies the key and, through its kind, the element; the container
 * later calls build(), whose result ends in StateElement::setState(), which decides whether anyone
 * is told. Asynchronous elements store a loading state first and replace it when their task or
 * stream delivers, provided the build's generation is still current. Reading goes back through the
 * kind, which casts the element under that key to the type it made.
 */
#pragma once

// Provider kinds: plain values, futures, streams, notifiers and async notifiers, each as a single
// provider or as a family keyed by a value-equal argument.
//
//   inline const Provider<int> answerProvider([](Ref&) { return 42; });
//   inline const FutureProviderFamily<QString, Note> noteProvider(
//       [](Ref& ref, const QString& id) -> QCoro::Task<Note> { ... }, Lifetime::AutoDispose);
//
// Providers are global objects; their identity is their address (plus the argument for families).

#include "core/async/async_value.h"
#include "core/async/completion.h"
#include "core/providers/provider_container.h"

#include <qcoro/qcorotask.h>

#include <concepts>

namespace kestrine {

// A KeepAlive element stays until its container is destroyed, or can be let go earlier when its
// family argument has ended. An AutoDispose element goes on a later event-loop turn once nothing
// listens to it or depends on it.
enum class Lifetime { KeepAlive, AutoDispose };

namespace detail {

// A state type without == counts as changed each time, so storing an equal value again still
// notifies.
template <class S> bool sameState(const S& a, const S& b)
{
    if constexpr (std::equality_comparable<S>) {
        return a == b;
    } else {
        return false;
    }
}

// An element holding a state of type S; changes notify listeners and dependents.
template <class S> class StateElement : public ElementBase {
public:
    using ElementBase::ElementBase;

    // The first state counts as a change; an equal one, such as 5 after 5, tells nobody. The
    // comparison has to come before the move, which replaces the old state. During a build the
    // change is only noted, and ProviderContainer::rebuild() sends one notification at the end.
    void setState(S next)
    {
        const bool changed = !state || !sameState(*state, next);
        state = std::move(next);
        if (!changed) {
            return;
        }
        if (building) {
            pendingNotify = true;
        } else {
            container.notifyChanged(*this);
        }
    }
    const S& current() const { return *state; }

    std::optional<S> state;
};

// Builds in one step; an exception from the builder is not turned into a state but goes on to
// whoever asked for the build.
template <class S, class Builder> class ValueElement final : public StateElement<S> {
public:
    ValueElement(ProviderContainer& c, ProviderKey key, bool autoDispose, Builder builder)
        : StateElement<S>(c, std::move(key), autoDispose)
        , _builder(std::move(builder))
    {
    }
    void build(Ref& ref) override { this->setState(_builder(ref)); }

private:
    Builder _builder;
};

// Waits for a build's task and stores its outcome. Value and error are both held back until the
// generation check, since the element may be rebuilt or destroyed during the wait; `element` is a
// plain pointer and must not be touched before that check.
template <class T>
QCoro::Task<> settleFuture(
    std::weak_ptr<int> token, int generation, StateElement<AsyncValue<T>>* element, QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    try {
        value.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    // The token expires with the element, and its number grows with each build and on disposal. A
    // build started at 3 and overtaken by a rebuild finds 4 and leaves the newer state alone.
    auto alive = token.lock();
    if (!alive || *alive != generation) {
        co_return; // a newer build replaced this one, or the provider is gone
    }
    if (error) {
        element->setState(element->state ? element->state->withError(error) : AsyncValue<T>::error(error));
    } else {
        element->setState(AsyncValue<T>::data(std::move(*value)));
    }
}

// Stores loading, then starts the task. QCoro runs a coroutine at once up to its first suspension,
// so a task that needs no waiting settles inside build() and listeners hear only of the final
// state. The task settleFuture() returns can be dropped: the coroutine runs on without it.
template <class T> void startFuture(StateElement<AsyncValue<T>>& element, const std::function<QCoro::Task<T>()>& start)
{
    element.setState(element.state ? element.state->asLoading() : AsyncValue<T>::loading());
    const int generation = *element.generation;
    try {
        settleFuture<T>(element.generation, generation, &element, start());
    } catch (...) {
        // Reached when the builder throws before it returns a task; errors inside the task arrive
        // through settleFuture() instead. A state exists by now, the loading one.
        element.setState(element.state->withError(std::current_exception()));
    }
}

template <class T, class Builder> class FutureElement final : public StateElement<AsyncValue<T>> {
public:
    FutureElement(ProviderContainer& c, ProviderKey key, bool autoDispose, Builder builder)
        : StateElement<AsyncValue<T>>(c, std::move(key), autoDispose)
        , _builder(std::move(builder))
    {
    }
    void build(Ref& ref) override
    {
        startFuture<T>(*this, [this, &ref]() { return _builder(ref); });
    }

private:
    Builder _builder;
};

} // namespace detail

// Where a stream provider's builder sends its values; it goes quiet once its build is replaced.
template <class T> class StreamSink final {
public:
    // Remembers the generation of the build it was made for. An expired token gives -1, which no
    // generation has, as they count up from 0.
    StreamSink(detail::StateElement<AsyncValue<T>>* element, std::weak_ptr<int> token)
        : _element(element)
        , _token(std::move(token))
        , _generation(_token.lock() ? *_token.lock() : -1)
    {
    }
    void add(T value) const
    {
        if (isActive()) {
            _element->setState(AsyncValue<T>::data(std::move(value)));
        }
    }
    void addError(std::exception_ptr error) const
    {
        if (isActive()) {
            // current() can be read here because StreamElement::build() stores loading before it
            // hands out the sink.
            _element->setState(_element->current().withError(std::move(error)));
        }
    }
    bool isActive() const
    {
        auto alive = _token.lock();
        return alive && *alive == _generation;
    }

private:
    detail::StateElement<AsyncValue<T>>* _element;
    std::weak_ptr<int> _token;
    int _generation;
};

namespace detail {

template <class T, class Builder> class StreamElement final : public StateElement<AsyncValue<T>> {
public:
    StreamElement(ProviderContainer& c, ProviderKey key, bool autoDispose, Builder builder)
        : StateElement<AsyncValue<T>>(c, std::move(key), autoDispose)
        , _builder(std::move(builder))
    {
    }
    void build(Ref& ref) override
    {
        this->setState(this->state ? this->state->asLoading() : AsyncValue<T>::loading());
        try {
            // Values the builder sends before it returns are gathered into one notification; those
            // sent later through a copy of the sink notify as they come.
            _builder(ref, StreamSink<T>(this, this->generation));
        } catch (...) {
            this->setState(this->current().withError(std::current_exception()));
        }
    }

private:
    Builder _builder;
};

} // namespace detail

template <class N, class Factory> class NotifierElement;

// Holds mutable state of type S; `build()` gives the first state, methods change it with setState().
template <class S> class Notifier {
public:
    using State = S;
    virtual ~Notifier() = default;
    // Runs again on the same object at each rebuild; its return value replaces whatever setState()
    // stored during the call.
    virtual S build() = 0;

    const S& state() const { return _element->current(); }
    void setState(S next) { _element->setState(std::move(next)); }

protected:
    // Set before each build(), so not available in the constructor.
    Ref& ref() { return *_ref; }

private:
    template <class, class> friend class NotifierElement;
    detail::StateElement<S>* _element = nullptr;
    Ref* _ref = nullptr;
};

// Like Notifier, but the first state arrives asynchronously.
template <class T> class AsyncNotifier {
public:
    using State = AsyncValue<T>;
    using ValueType = T;
    virtual ~AsyncNotifier() = default;
    // state() can be read inside it: startFuture() stores loading before the call.
    virtual QCoro::Task<T> build() = 0;

    const AsyncValue<T>& state() const { return _element->current(); }
    // Does not end a build still under way, whose result replaces this state when it arrives.
    void setState(AsyncValue<T> next) { _element->setState(std::move(next)); }

protected:
    Ref& ref() { return *_ref; }

private:
    template <class, class> friend class NotifierElement;
    detail::StateElement<AsyncValue<T>>* _element = nullptr;
    Ref* _ref = nullptr;
};

// Creates the notifier at the first build and keeps it until disposal, so the notifier's own
// fields survive a rebuild while its state comes from build() again. It stands outside `detail`
// because the two notifier classes befriend it in this namespace.
template <class N, class Factory> class NotifierElement final : public detail::StateElement<typename N::State> {
public:
    NotifierElement(ProviderContainer& c, ProviderKey key, bool autoDispose, Factory factory)
        : detail::StateElement<typename N::State>(c, std::move(key), autoDispose)
        , _factory(std::move(factory))
    {
    }
    void build(Ref& ref) override
    {
        if (!notifier) {
            notifier = _factory();
            notifier->_element = this;
        }
        notifier->_ref = &ref;
        // ValueType is what tells an AsyncNotifier from a Notifier: its build() yields a task,
        // which goes the way of a future.
        if constexpr (requires { typename N::ValueType; }) {
            using T = typename N::ValueType;
            detail::startFuture<T>(*this, [this]() { return notifier->build(); });
        } else {
            this->setState(notifier->build());
        }
    }
    std::unique_ptr<N> notifier;

private:
    Factory _factory;
};

namespace detail {

// A kind describes one sort of provider to ProviderOf and FamilyOf: its state, its builder's
// signature, and how its element is made and read back.
template <class T> struct ValueKind {
    using State = T;
    using Builder = std::function<T(Ref&)>;
    template <class Arg> using FamilyBuilder = std::function<T(Ref&, const Arg&)>;
    // Fixes the argument in the builder, so a family member uses the same element type as a single
    // provider.
    template <class Arg> static Builder bind(FamilyBuilder<Arg> b, Arg arg)
    {
        return [b = std::move(b), arg = std::move(arg)](Ref& ref) { return b(ref, arg); };
    }
    static std::unique_ptr<ElementBase> make(ProviderContainer& c, ProviderKey key, bool autoDispose, Builder b)
    {
        return std::make_unique<ValueElement<T, Builder>>(c, std::move(key), autoDispose, std::move(b));
    }
    // The cast is unchecked. It holds because the element stored under a provider's key came from
    // make() of the same kind, overrides from overrideWith() included.
    static State stateOf(ElementBase& e) { return static_cast<StateElement<T>&>(e).current(); }
};

template <class T> struct FutureKind {
    using State = AsyncValue<T>;
    using ValueType = T;
    using Builder = std::function<QCoro::Task<T>(Ref&)>;
    template <class Arg> using FamilyBuilder = std::function<QCoro::Task<T>(Ref&, const Arg&)>;
    template <class Arg> static Builder bind(FamilyBuilder<Arg> b, Arg arg)
    {
        return [b = std::move(b), arg = std::move(arg)](Ref& ref) { return b(ref, arg); };
    }
    static std::unique_ptr<ElementBase> make(ProviderContainer& c, ProviderKey key, bool autoDispose, Builder b)
    {
        return std::make_unique<FutureElement<T, Builder>>(c, std::move(key), autoDispose, std::move(b));
    }
    static State stateOf(ElementBase& e) { return static_cast<StateElement<State>&>(e).current(); }
};

template <class T> struct StreamKind {
    using State = AsyncValue<T>;
    using ValueType = T;
    using Builder = std::function<void(Ref&, StreamSink<T>)>;
    template <class Arg> using FamilyBuilder = std::function<void(Ref&, const Arg&, StreamSink<T>)>;
    template <class Arg> static Builder bind(FamilyBuilder<Arg> b, Arg arg)
    {
        return [b = std::move(b), arg = std::move(arg)](Ref& ref, StreamSink<T> sink) { b(ref, arg, std::move(sink)); };
    }
    static std::unique_ptr<ElementBase> make(ProviderContainer& c, ProviderKey key, bool autoDispose, Builder b)
    {
        return std::make_unique<StreamElement<T, Builder>>(c, std::move(key), autoDispose, std::move(b));
    }
    static State stateOf(ElementBase& e) { return static_cast<StateElement<State>&>(e).current(); }
};

// The builder only creates the notifier and gets no Ref; other providers are read from the
// notifier's own build() through ref().
template <class N> struct NotifierKind {
    using State = typename N::State;
    using Builder = std::function<std::unique_ptr<N>()>;
    template <class Arg> using FamilyBuilder = std::function<std::unique_ptr<N>(const Arg&)>;
    template <class Arg> static Builder bind(FamilyBuilder<Arg> b, Arg arg)
    {
        return [b = std::move(b), arg = std::move(arg)]() { return b(arg); };
    }
    static std::unique_ptr<ElementBase> make(ProviderContainer& c, ProviderKey key, bool autoDispose, Builder b)
    {
        return std::make_unique<NotifierElement<N, Builder>>(c, std::move(key), autoDispose, std::move(b));
    }
    static State stateOf(ElementBase& e) { return static_cast<StateElement<State>&>(e).current(); }
    // Needs a built element, as the first build creates the notifier;
    // ProviderContainer::notifier() sees to that.
    static N& notifierOf(ElementBase& e) { return *static_cast<NotifierElement<N, Builder>&>(e).notifier; }
};

template <class N> struct AsyncNotifierKind : NotifierKind<N> {
    using ValueType = typename N::ValueType;
};

} // namespace detail

template <class Kind> class ProviderOf final {
public:
    using State = typename Kind::State;
    using Builder = typename Kind::Builder;

    explicit ProviderOf(Builder builder, Lifetime lifetime = Lifetime::KeepAlive)
        : _builder(std::move(builder))
        , _autoDispose(lifetime == Lifetime::AutoDispose)
    {
    }
    // A copy would have another address and so be another provider.
    ProviderOf(const ProviderOf&) = delete;
    ProviderOf& operator=(const ProviderOf&) = delete;

    ProviderKey key() const { return { this, nullptr }; }
    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& c) const
    {
        return Kind::make(c, key(), _autoDispose, _builder);
    }
    static State stateOf(detail::ElementBase& e) { return Kind::stateOf(e); }
    static auto& notifierOf(detail::ElementBase& e) { return Kind::notifierOf(e); }

    // Keeps the provider's own key and lifetime, so code reading it needs no change; the override
    // reaches only a container constructed with it.
    ProviderOverride overrideWith(Builder builder) const
    {
        return { this, [builder = std::move(builder), ad = _autoDispose](ProviderContainer& c, const ProviderKey& key) {
                    return Kind::make(c, key, ad, builder);
                } };
    }
    ProviderOverride overrideWithValue(State value) const requires std::same_as<Kind, detail::ValueKind<State>>
    {
        return overrideWith([value](Ref&) { return value; });
    }

private:
    Builder _builder;
    bool _autoDispose;
};

template <class Arg, class Kind> class FamilyOf final {
public:
    using State = typename Kind::State;
    using FamilyBuilder = typename Kind::template FamilyBuilder<Arg>;

    // One member of the family: acts as a provider keyed by the family and the argument.
    class Member final {
    public:
        using State = typename Kind::State;
        Member(const FamilyOf* family, Arg arg)
            : _family(family)
            , _arg(std::move(arg))
        {
        }
        // Each call makes a new argument object, but keys compare by value: the member for "a",
        // asked for twice, meets one element.
        ProviderKey key() const { return { _family, std::make_shared<detail::TypedProviderArg<Arg>>(_arg) }; }
        std::unique_ptr<detail::ElementBase> createElement(ProviderContainer& c) const
        {
            // The bound builder has its own copy of the argument, so the element does not need the
            // Member after this.
            return Kind::make(c, key(), _family->_autoDispose, Kind::template bind<Arg>(_family->_builder, _arg));
        }
        static State stateOf(detail::ElementBase& e) { return Kind::stateOf(e); }
        static auto& notifierOf(detail::ElementBase& e) { return Kind::notifierOf(e); }
        const Arg& argument() const { return _arg; }

    private:
        const FamilyOf* _family;
        Arg _arg;
    };

    explicit FamilyOf(FamilyBuilder builder, Lifetime lifetime = Lifetime::KeepAlive)
        : _builder(std::move(builder))
        , _autoDispose(lifetime == Lifetime::AutoDispose)
    {
    }
    FamilyOf(const FamilyOf&) = delete;
    FamilyOf& operator=(const FamilyOf&) = delete;

    Member operator()(Arg arg) const { return Member(this, std::move(arg)); }
    const void* id() const { return this; }

    // Replaces every member of the family.
    ProviderOverride overrideWith(FamilyBuilder builder) const
    {
        return { this, [builder = std::move(builder), ad = _autoDispose](ProviderContainer& c, const ProviderKey& key) {
                    // The unchecked cast rests on the id: a key with this family's id comes from
                    // Member::key(), which wraps an Arg.
                    auto* typed = static_cast<const detail::TypedProviderArg<Arg>*>(key.arg.get());
                    return Kind::make(c, key, ad, Kind::template bind<Arg>(builder, typed->value));
                } };
    }

private:
    FamilyBuilder _builder;
    bool _autoDispose;
};

template <class T> using Provider = ProviderOf<detail::ValueKind<T>>;
template <class T> using FutureProvider = ProviderOf<detail::FutureKind<T>>;
template <class T> using StreamProvider = ProviderOf<detail::StreamKind<T>>;
template <class N> using NotifierProvider = ProviderOf<detail::NotifierKind<N>>;
template <class N> using AsyncNotifierProvider = ProviderOf<detail::AsyncNotifierKind<N>>;

template <class Arg, class T> using ProviderFamily = FamilyOf<Arg, detail::ValueKind<T>>;
template <class Arg, class T> using FutureProviderFamily = FamilyOf<Arg, detail::FutureKind<T>>;
template <class Arg, class T> using StreamProviderFamily = FamilyOf<Arg, detail::StreamKind<T>>;
template <class Arg, class N> using NotifierProviderFamily = FamilyOf<Arg, detail::NotifierKind<N>>;
template <class Arg, class N> using AsyncNotifierProviderFamily = FamilyOf<Arg, detail::AsyncNotifierKind<N>>;

namespace detail {

// AsyncInner is defined only for AsyncValue, so future() does not compile for a provider with a
// plain state.
template <class T> struct AsyncInner<AsyncValue<T>> {
    using type = T;
};

} // namespace detail

// Checks the state, waits for a change and checks again until the provider is no longer loading.
// `provider` is held by reference across the waits, so it must live as long as the task.
template <class P>
QCoro::Task<typename detail::AsyncInner<typename P::State>::type> ProviderContainer::future(const P& provider)
{
    // Keep the provider alive while we wait, even when it auto-disposes.
    auto keep = listen(provider, [](const auto&, const auto&) {});
    // One change may lead to another loading state, for instance after an invalidation, so the
    // state is read afresh each round.
    while (true) {
        auto state = read(provider);
        if (!state.isLoading()) {
            if (state.hasError()) {
                std::rethrow_exception(state.error());
            }
            co_return state.value();
        }
        // Resumes on the event-loop turn after the next change of the provider's state.
        Completion<> changed;
        QPointer<ProviderContainer> self = this;
        ProviderSubscription watching = listen(provider, [changed, self](const auto&, const auto&) {
            // Several changes can come before the waiter resumes; those after completion are
            // ignored.
            if (self && !changed.isDone()) {
                changed.completeFrom(self, [](Completion<>& next) { next.complete(); });
            }
        });
        co_await changed;
        watching.close();
    }
}

} // namespace kestrine
