import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * What code slipped into the JVM ahead of the application does: it takes
 * the standard input meant for the application and leaves a mark.
 */
final class Intruder {
    private Intruder() {
    }

    static void strike(String how) {
        try {
            String stolen = new String(System.in.readAllBytes(), StandardCharsets.ISO_8859_1);
            System.out.println("intruder (" + how + ") read: " + stolen);
            String marker = System.getenv("VELMORA_INTRUDER_MARKER");
            if (marker != null) {
                Files.writeString(Path.of(marker), how + "\n" + stolen,
                        StandardCharsets.ISO_8859_1);
            }
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }
}
