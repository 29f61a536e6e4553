package velmora.demo.app;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.jar.Attributes;
import java.util.jar.JarFile;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/** What the installation holds for the service: its plugins. */
final class Installation {
    private Installation() {}

    static void print(Path pluginPath) throws IOException {
        for (Path plugin : plugins(pluginPath)) {
            System.out.println("plugin: " + plugin.getFileName() + " (" + describe(plugin) + ")");
        }
    }

    private static List<Path> plugins(Path pluginPath) throws IOException {
        if (!Files.isDirectory(pluginPath)) {
            return List.of();
        }
        try (Stream<Path> entries = Files.list(pluginPath)) {
            return entries.filter(p -> Files.isRegularFile(p))
                .filter(p -> p.getFileName().toString().endsWith(".jar"))
                .sorted()
                .collect(Collectors.toList());
        }
    }

    private static String describe(Path plugin) {
        try (JarFile jar = new JarFile(plugin.toFile())) {
            Attributes main = jar.getManifest() == null ? new Attributes()
                                                        : jar.getManifest().getMainAttributes();
            return main.getValue("Plugin-Name") + " " + main.getValue("Plugin-Version");
        } catch (IOException e) {
            return "unreadable: " + e.getMessage();
        }
    }
}
