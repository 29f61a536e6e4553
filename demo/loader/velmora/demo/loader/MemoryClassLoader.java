package velmora.demo.loader;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.util.HashMap;
import java.util.Map;
import java.util.jar.JarEntry;
import java.util.jar.JarInputStream;
import java.util.jar.Manifest;

/**
 * Defines the application's classes straight from the decrypted archive in memory, so the
 * plain classes never touch the disk.
 */
final class MemoryClassLoader extends ClassLoader {
    private final Map<String, byte[]> classes;
    private final String mainClass;

    private MemoryClassLoader(Map<String, byte[]> classes, String mainClass, ClassLoader parent) {
        super("velmora-application", parent);
        this.classes = classes;
        this.mainClass = mainClass;
    }

    static MemoryClassLoader fromArchive(byte[] archive, ClassLoader parent) throws LoaderFailure {
        Map<String, byte[]> classes = new HashMap<>();
        try (JarInputStream jar = new JarInputStream(new ByteArrayInputStream(archive))) {
            for (JarEntry e = jar.getNextJarEntry(); e != null; e = jar.getNextJarEntry()) {
                String name = e.getName();
                if (!e.isDirectory() && name.endsWith(".class")) {
                    String className = name.substring(0, name.length() - 6).replace('/', '.');
                    classes.put(className, jar.readAllBytes());
                }
            }
            Manifest manifest = jar.getManifest();
            String mainClass =
                manifest == null ? null : manifest.getMainAttributes().getValue("Main-Class");
            if (mainClass == null || !classes.containsKey(mainClass)) {
                throw new LoaderFailure(
                    LoaderFailure.APPLICATION_DAMAGED, "the application names no main class");
            }
            return new MemoryClassLoader(classes, mainClass, parent);
        } catch (IOException e) {
            throw new LoaderFailure(LoaderFailure.APPLICATION_DAMAGED,
                "the application is not a readable archive: " + e.getMessage(), e);
        }
    }

    String mainClass() { return mainClass; }

    int classCount() { return classes.size(); }

    @Override
    protected Class<?> findClass(String name) throws ClassNotFoundException {
        byte[] bytes = classes.get(name);
        if (bytes == null) {
            throw new ClassNotFoundException(name);
        }
        return defineClass(name, bytes, 0, bytes.length);
    }
}
