package velmora.demo.app;

import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.nio.file.Path;
import java.util.List;

/**
 * The demo service. It does no work of its own: it shows what the starter handed it, so a
 * run proves that the JVM took the argument vector and that the key material opened it.
 */
public final class Main {
    // The system properties the service is configured by, in the order the starter sets them.
    private static final List<String> PROPERTIES =
        List.of("restartExecutable", "loader.debug", "plugin.path", "plugin.upgrade-path",
            "version.path", "bin.path", "target.path", "jre-zip.file", "version-task.file",
            "log.level", "admin-port", "iotdbEnabled", "mqttEnabled", "file.encoding", "sqliteDb",
            "dslFile", "emulatorLayoutFile", "webroot", "log.path", "disable-string-0-termination",
            "groovy.parameters", "spring.classformat.ignore");

    private Main() {}

    public static void main(String[] args) throws IOException {
        System.out.println("demo service: started in " + Path.of("").toAbsolutePath());
        List<String> options = ManagementFactory.getRuntimeMXBean().getInputArguments();
        for (String option : options) {
            System.out.println("jvm option: " + option);
        }
        for (String name : PROPERTIES) {
            String value = System.getProperty(name);
            System.out.println("property: " + name + "=" + (value == null ? "(not set)" : value));
        }
        Settings.print(options);
        OpenPackages.print(Main.class.getModule());
        Installation.print(Path.of(System.getProperty("plugin.path", "plugin")));
        // Version is made by the demo's build, which builds each release from the same sources.
        System.out.println("version: velmora demo " + Version.NUMBER);
        System.out.println("demo service: done");
    }
}
