package velmora.demo.tools;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.GeneralSecurityException;
import java.security.SecureRandom;
import java.util.Arrays;
import javax.crypto.Cipher;
import velmora.demo.sealing.SealingKeys;

/**
 * Build step: seals the demo application archive with the packaging password, so that the
 * installation only ever holds it encrypted.
 *
 * <p>Usage: SealApplication PASSWORD_FILE APPLICATION_JAR OUTPUT
 */
public final class SealApplication {
    private SealApplication() {}

    public static void main(String[] args) throws IOException, GeneralSecurityException {
        if (args.length != 3) {
            System.err.println("usage: SealApplication PASSWORD_FILE APPLICATION_JAR OUTPUT");
            System.exit(64);
        }
        char[] password = readPassword(Path.of(args[0]));
        byte[] application = Files.readAllBytes(Path.of(args[1]));
        Files.write(Path.of(args[2]), seal(password, application));
        Arrays.fill(password, '\0');
    }

    // The file may end with one line break, which is not part of the password.
    private static char[] readPassword(Path file) throws IOException {
        byte[] bytes = Files.readAllBytes(file);
        int length = bytes.length;
        if (length > 0 && bytes[length - 1] == '\n') {
            length--;
            if (length > 0 && bytes[length - 1] == '\r') {
                length--;
            }
        }
        char[] password = new String(bytes, 0, length, StandardCharsets.US_ASCII).toCharArray();
        Arrays.fill(bytes, (byte) 0);
        return password;
    }

    private static byte[] seal(char[] password, byte[] application)
        throws GeneralSecurityException {
        byte[] salt = new byte[SealingKeys.SALT_LENGTH];
        new SecureRandom().nextBytes(salt);
        SealingKeys keys = SealingKeys.derive(password, salt);

        Cipher cipher = Cipher.getInstance(SealingKeys.TRANSFORMATION);
        cipher.init(Cipher.ENCRYPT_MODE, keys.cipherKey(), keys.iv());

        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.writeBytes(SealingKeys.MAGIC);
        out.writeBytes(salt);
        out.writeBytes(keys.passwordCheck());
        out.writeBytes(cipher.doFinal(application));
        byte[] body = out.toByteArray();
        out.writeBytes(keys.mac(body, 0, body.length));
        return out.toByteArray();
    }
}
