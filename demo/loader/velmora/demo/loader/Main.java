package velmora.demo.loader;

import java.io.IOException;
import java.io.InputStream;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import velmora.demo.sealing.SealingKeys;

/**
 * Entry point of velmora.jar: takes the key material from standard input, opens the sealed
 * application embedded beside this class and runs it. Every refusal ends the JVM with a
 * status of its own and one line on standard error, which the starter turns into its fatal
 * stop.
 */
public final class Main {
    private static final String SEALED_RESOURCE = "/app.enc";

    private Main() {}

    public static void main(String[] args) {
        try {
            run(args);
        } catch (LoaderFailure failure) {
            System.err.println("velmora loader: " + failure.getMessage());
            System.exit(failure.status());
        }
    }

    private static void run(String[] args) throws LoaderFailure {
        KeyMaterial keyMaterial = KeyMaterial.read(System.in);
        System.out.println("loader: key material accepted: " + describeCipher());

        byte[] archive;
        try {
            archive = SealedApplication.open(readSealed(), keyMaterial.password());
        } finally {
            keyMaterial.forget();
        }
        MemoryClassLoader classes =
            MemoryClassLoader.fromArchive(archive, Main.class.getClassLoader());
        System.out.println("loader: application verified and decrypted: " + archive.length
            + " bytes, " + classes.classCount() + " classes, main class " + classes.mainClass());
        runMain(classes, args);
    }

    private static String describeCipher() {
        return SealingKeys.TRANSFORMATION + ", " + SealingKeys.KEY_BITS + "-bit key, "
            + SealingKeys.IV_BITS + "-bit iv";
    }

    private static byte[] readSealed() throws LoaderFailure {
        try (InputStream in = Main.class.getResourceAsStream(SEALED_RESOURCE)) {
            if (in == null) {
                throw new LoaderFailure(LoaderFailure.APPLICATION_DAMAGED,
                    "the sealed application is missing from this archive");
            }
            return in.readAllBytes();
        } catch (IOException e) {
            throw new LoaderFailure(LoaderFailure.APPLICATION_DAMAGED,
                "cannot read the sealed application: " + e.getMessage(), e);
        }
    }

    private static void runMain(MemoryClassLoader classes, String[] args) throws LoaderFailure {
        Thread.currentThread().setContextClassLoader(classes);
        try {
            Method main = classes.loadClass(classes.mainClass()).getMethod("main", String[].class);
            main.invoke(null, (Object) args);
        } catch (InvocationTargetException e) {
            throw new LoaderFailure(LoaderFailure.APPLICATION_FAILED,
                "the application failed: " + e.getCause(), e.getCause());
        } catch (ReflectiveOperationException | LinkageError e) {
            throw new LoaderFailure(
                LoaderFailure.APPLICATION_FAILED, "the application cannot be started: " + e, e);
        }
    }
}
