// Basic types of the GUI library: coordinates, strings and the reference
// counting that views, bitmaps and fonts share.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace VSTGUI {

using CCoord = double;
using UTF8StringPtr = const char*;
using UTF8StringBuffer = char*;

//------------------------------------------------------------------------
/** Reference-counted base: created with one reference, freed when the last is forgotten. */
class CBaseObject
{
public:
	CBaseObject () = default;
	virtual ~CBaseObject () noexcept = default;
	CBaseObject (const CBaseObject&) = delete;
	CBaseObject& operator= (const CBaseObject&) = delete;

	void remember () { ++refCount; }
	void forget ()
	{
		if (--refCount == 0)
		{
			beforeDelete ();
			delete this;
		}
	}
	int32_t getNbReference () const { return refCount; }

protected:
	/** Runs while the object is still whole, before its destructor. */
	virtual void beforeDelete () {}

private:
	std::atomic<int32_t> refCount {1};
};

//------------------------------------------------------------------------
/** Owning pointer to a CBaseObject: remembers on copy, forgets on reset. */
template <class T>
class SharedPointer
{
public:
	SharedPointer () = default;
	SharedPointer (T* p, bool remember = true) : ptr (p)
	{
		if (ptr && remember)
			ptr->remember ();
	}
	SharedPointer (const SharedPointer& o) : SharedPointer (o.ptr) {}
	SharedPointer (SharedPointer&& o) noexcept : ptr (std::exchange (o.ptr, nullptr)) {}
	~SharedPointer () { reset (); }

	SharedPointer& operator= (const SharedPointer& o)
	{
		if (o.ptr)
			o.ptr->remember ();
		reset ();
		ptr = o.ptr;
		return *this;
	}
	SharedPointer& operator= (SharedPointer&& o) noexcept
	{
		if (this != &o)
		{
			reset ();
			ptr = std::exchange (o.ptr, nullptr);
		}
		return *this;
	}
	SharedPointer& operator= (T* p)
	{
		if (p)
			p->remember ();
		reset ();
		ptr = p;
		return *this;
	}

	void reset ()
	{
		if (auto* p = std::exchange (ptr, nullptr))
			p->forget ();
	}
	T* get () const { return ptr; }
	T* operator-> () const { return ptr; }
	T& operator* () const { return *ptr; }
	operator T* () const { return ptr; }
	explicit operator bool () const { return ptr != nullptr; }

private:
	T* ptr {nullptr};
};

/** Takes over the initial reference of a freshly created object. */
template <class T, class... Args>
SharedPointer<T> makeOwned (Args&&... args)
{
	return SharedPointer<T> (new T (std::forward<Args> (args)...), false);
}

} // namespace VSTGUI
