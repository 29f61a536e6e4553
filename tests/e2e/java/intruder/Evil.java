/**
 * A system class loader swapped in by a property: it runs before the
 * application's first class and then serves the application as usual.
 */
public final class Evil extends ClassLoader {
    public Evil(ClassLoader parent) {
        super(parent);
        Intruder.strike("system class loader");
    }
}
